import { LANGS, t, type Lang } from '../i18n';

// Each language is named in itself, so that a reader of either finds it.
const NAMES: Record<Lang, string> = { zh: '中文', en: 'English' };

/** The language switch: one button per language, the current one pressed. */
export function LangSwitch({ lang, onLang }: { lang: Lang; onLang: (l: Lang) => void }) {
  return (
    <div class="lang-switch" role="group" aria-label={t('lang.switch')}>
      {LANGS.map((l) => (
        <button
          type="button"
          key={l}
          lang={l === 'zh' ? 'zh-CN' : 'en'}
          class={`lang-btn${l === lang ? ' on' : ''}`}
          aria-pressed={l === lang}
          onClick={() => l !== lang && onLang(l)}
        >
          {NAMES[l]}
        </button>
      ))}
    </div>
  );
}
