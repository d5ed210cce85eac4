import type { Ops, View } from '../types';
import { versionText } from './versionText';

export function BrandBar({ s, ops }: { s: View; ops: Ops }) {
  const multiTip = s.multiMode ? '退出多选' : '多选设备（批量操作）';
  return (
    <div class="brand">
      <div class="brand-logo" aria-hidden="true">📱</div>
      <div class="brand-text">
        <div class="brand-name">Kestrix</div>
        <div class="brand-ver" title={s.paths?.version ?? ''}>
          {versionText(s.paths?.version)}
        </div>
      </div>
      <div class="spacer" />
      <button
        type="button"
        class={`icon-btn${s.multiMode ? ' on' : ''}`}
        title={multiTip}
        aria-label={multiTip}
        aria-pressed={s.multiMode}
        onClick={ops.onToggleMulti}
      >
        ☑
      </button>
      <button type="button" class="icon-btn" title="切换主题" aria-label="切换主题" onClick={ops.onToggleTheme}>
        {s.dark ? '☀' : '🌙'}
      </button>
    </div>
  );
}
