import type { CloseChoice } from '../../storage';
import type { Ops, View } from '../types';

const ARGS_SHOWN = 4;

export function SessionsArea({ s, ops }: { s: View; ops: Ops }) {
  const running = s.sessions.filter((x) => x.running).length;
  return (
    <div class="sessions-area">
      <div class="side-label">
        <span>运行中会话 ({running})</span>
        {running < s.sessions.length && (
          <button type="button" onClick={() => void ops.onClearSessions()}>
            清理
          </button>
        )}
      </div>
      {s.sessions.length === 0 ? (
        <div class="empty">还没有启动过会话</div>
      ) : (
        s.sessions.map((x, i) => (
          <div class="session-item" key={`${i}:${x.id}`}>
            <div class="session-top">
              <span class={`dot ${x.running ? 'on' : 'off'}`} aria-hidden="true" />
              <span class="session-title" title={x.title}>
                {x.title}
              </span>
              <span class="session-sub">#{x.id}</span>
              {x.background && (
                <span class="session-tag" title="没有镜像窗口（--no-window），在后台运行">
                  后台
                </span>
              )}
              {x.adopted && (
                <span class="session-tag" title="由上次运行的 Kestrix 启动；它的实时日志不可用">
                  上次启动
                </span>
              )}
              {x.running ? (
                <button
                  type="button"
                  class="btn sm danger"
                  aria-label={`停止 #${x.id}`}
                  onClick={() => void ops.onStop(x.id)}
                >
                  停止
                </button>
              ) : x.id in s.exitCodes ? (
                <span class="session-sub crashed">已退出 (代码 {s.exitCodes[x.id]})</span>
              ) : (
                <span class="session-sub">已退出</span>
              )}
            </div>
            <div class="session-sub">{x.args.length ? x.args.slice(0, ARGS_SHOWN).join(' ') : '默认参数'}</div>
            {x.adopted && x.running && <div class="session-sub">上次启动的会话：实时日志不可用，可以停止</div>}
          </div>
        ))
      )}
      <label class="close-choice">
        关闭窗口时
        <select
          value={s.closeChoice}
          onChange={(e) => ops.onCloseChoice(e.currentTarget.value as CloseChoice)}
        >
          <option value="ask">询问</option>
          <option value="keep">保持会话运行</option>
          <option value="stop">停止所有会话</option>
        </select>
      </label>
    </div>
  );
}
