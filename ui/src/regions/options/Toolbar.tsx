import { findDevice } from '../../root/deviceKey';
import { LangSwitch } from '../LangSwitch';
import type { Ops, View } from '../types';
import { t } from '../../i18n';

export function Toolbar({ s, ops }: { s: View; ops: Ops }) {
  const entry = findDevice(s.devices, s.selected);
  return (
    <header class="toolbar">
      {s.selected !== null ? (
        <div class="target-chip">
          <span class={`dot ${entry?.state === 'device' ? 'on' : 'off'}`} aria-hidden="true" />
          <span class="target-name">{entry?.model || s.selectedInfo?.model || t('toolbar.unknownDevice')}</span>
          <span class="serial">{entry?.serial ?? s.selected}</span>
          {/* The same serial may be on two servers: the chip says which one. */}
          {entry?.server && <span class="serial">{t('list.remoteServer', { server: entry.server })}</span>}
        </div>
      ) : (
        <span class="no-target">{t('toolbar.noDevice')}</span>
      )}
      <div class="spacer" />
      {s.argv.length > 0 && (
        <button type="button" class="btn sm ghost" title={t('toolbar.clearTip')} onClick={ops.onClearValues}>
          {t('toolbar.clear', { n: s.argv.length })}
        </button>
      )}
      <LangSwitch lang={s.lang} onLang={ops.onLang} />
    </header>
  );
}
