import type { Root } from './root/controller';
import { useRootState } from './root/useRoot';

// A plain view of the root's state, until the real regions are in place.
export function App({ root }: { root: Root }) {
  const s = useRootState(root);
  const { ops } = root;
  return (
    <div class="app">
      <aside class="sidebar">
        <div class="brand-name">Kestrix</div>
        <div>{s.paths?.version ?? '未检测到'}</div>
        <button class="btn" disabled={s.busy} onClick={() => void ops.onRefresh()}>
          {s.busy ? '刷新中' : '刷新'}
        </button>
        {s.devices.map((d) => (
          <div
            key={d.serial}
            class={`device-card${d.serial === s.selected ? ' active' : ''}`}
            onClick={() => ops.onSelect(d.serial)}
          >
            <span class="device-name">{d.model || d.device || d.serial}</span>{' '}
            <span class="device-serial">{d.serial}</span>
          </div>
        ))}
      </aside>
      <main class="main">
        {s.info && (
          <div class="info-grid">
            {Object.entries(s.info).map(([k, v]) => (
              <span class="info-item" key={k}>
                {k}: {v}
              </span>
            ))}
          </div>
        )}
        <pre class="cmd-code">{['scrcpy', ...(s.selected ? ['-s', s.selected] : []), ...s.argv].join(' ')}</pre>
        <button class="launch-btn" disabled={!s.canLaunch || s.busy} onClick={() => void ops.onLaunch()}>
          ▶ 启动投屏
        </button>
        {s.sessions.map((x) => (
          <div class="session-item" key={x.id}>
            <span class="session-title">{x.title}</span> <span class="session-sub">#{x.id}</span>{' '}
            {x.running ? '运行中' : '已退出'}
          </div>
        ))}
        <div class="log-body">
          {s.logs.map((l, i) => (
            <div key={i} class={`log-line${l.stream === 'stderr' ? ' err' : ''}`}>
              #{l.session_id} {l.text}
            </div>
          ))}
        </div>
        {s.toast && <div class="toast">{s.toast}</div>}
      </main>
    </div>
  );
}
