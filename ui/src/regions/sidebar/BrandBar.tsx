import type { Ops, View } from '../types';
import { versionText } from './versionText';
import { t } from '../../i18n';

export function BrandBar({ s, ops }: { s: View; ops: Ops }) {
  const multiTip = s.multiMode ? t('multi.leave') : t('multi.enter');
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
      <button type="button" class="icon-btn" title={t('theme.toggle')} aria-label={t('theme.toggle')} onClick={ops.onToggleTheme}>
        {s.dark ? '☀' : '🌙'}
      </button>
    </div>
  );
}
