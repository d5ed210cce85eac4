import type { CloseChoice } from '../../storage';
import type { Ops, View } from '../types';
import { t } from '../../i18n';

const ARGS_SHOWN = 4;

export function SessionsArea({ s, ops }: { s: View; ops: Ops }) {
  const running = s.sessions.filter((x) => x.running).length;
  return (
    <div class="sessions-area">
      <div class="side-label">
        <span>{t('sessions.running', { n: running })}</span>
        {running < s.sessions.length && (
          <button type="button" onClick={() => void ops.onClearSessions()}>
            {t('sessions.clean')}
          </button>
        )}
      </div>
      {s.sessions.length === 0 ? (
        <div class="empty">{t('sessions.none')}</div>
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
                <span class="session-tag" title={t('sessions.backgroundTip')}>
                  {t('sessions.background')}
                </span>
              )}
              {x.adopted && (
                <span class="session-tag" title={t('sessions.adoptedTip')}>
                  {t('sessions.adopted')}
                </span>
              )}
              {x.running ? (
                <button
                  type="button"
                  class="btn sm danger"
                  aria-label={t('sessions.stopLabel', { id: x.id })}
                  onClick={() => void ops.onStop(x.id)}
                >
                  {t('sessions.stop')}
                </button>
              ) : x.id in s.exitCodes ? (
                <span class="session-sub crashed">{t('sessions.crashed', { code: s.exitCodes[x.id] })}</span>
              ) : (
                <span class="session-sub">{t('sessions.exited')}</span>
              )}
            </div>
            <div class="session-sub">{x.args.length ? x.args.slice(0, ARGS_SHOWN).join(' ') : t('sessions.defaultArgs')}</div>
            {x.adopted && x.running && <div class="session-sub">{t('sessions.adoptedNote')}</div>}
          </div>
        ))
      )}
      <label class="close-choice">
        {t('sessions.closeChoice')}
        <select
          value={s.closeChoice}
          onChange={(e) => ops.onCloseChoice(e.currentTarget.value as CloseChoice)}
        >
          <option value="ask">{t('sessions.closeAsk')}</option>
          <option value="keep">{t('sessions.closeKeep')}</option>
          <option value="stop">{t('sessions.closeStop')}</option>
        </select>
      </label>
    </div>
  );
}
