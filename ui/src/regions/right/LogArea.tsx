import { useLayoutEffect, useRef } from 'preact/hooks';
import type { LogLine } from '../../bridge/records';

export function LogArea({ logs, onClear }: { logs: LogLine[]; onClear: () => void }) {
  const body = useRef<HTMLDivElement>(null);
  // Follow the output on every change, even when the user had scrolled up.
  useLayoutEffect(() => {
    const el = body.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [logs]);
  return (
    <div class="log-area">
      <div class="log-head">
        <span>日志</span>
        <span class="log-count">{logs.length}</span>
        <div class="spacer" />
        <button type="button" class="btn sm ghost" disabled={logs.length === 0} onClick={onClear}>
          清空
        </button>
      </div>
      <div class="log-body" ref={body} role="log" tabIndex={0} aria-label="日志">
        {logs.length === 0 ? (
          <span class="log-wait">等待输出…</span>
        ) : (
          logs.map((l, i) => (
            <div key={i} class={`log-line${l.stream === 'stderr' ? ' err' : ''}`}>
              <span class="sid">#{l.session_id}</span>
              {l.text}
            </div>
          ))
        )}
      </div>
    </div>
  );
}
