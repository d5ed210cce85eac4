import type { Ops, View } from '../types';

export function Toolbar({ s, ops }: { s: View; ops: Ops }) {
  const entry = s.devices.find((d) => d.serial === s.selected);
  return (
    <header class="toolbar">
      {s.selected !== null ? (
        <div class="target-chip">
          <span class={`dot ${entry?.state === 'device' ? 'on' : 'off'}`} aria-hidden="true" />
          <span class="target-name">{entry?.model || s.selectedInfo?.model || '未知设备'}</span>
          <span class="serial">{s.selected}</span>
        </div>
      ) : (
        <span class="no-target">未选择设备</span>
      )}
      <div class="spacer" />
      {s.argv.length > 0 && (
        <button type="button" class="btn sm ghost" title="清空所有参数" onClick={ops.onClearValues}>
          清空参数 ({s.argv.length})
        </button>
      )}
    </header>
  );
}
