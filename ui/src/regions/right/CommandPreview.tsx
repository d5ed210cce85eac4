import { Fragment } from 'preact';
import { commandText, previewWords } from './preview';
import { nativeQuoting } from '../../bridge/commandText';
import { t } from '../../i18n';

interface Props {
  scrcpyPath: string | null;
  serial: string;
  argv: string[];
  flash: (t: string) => void;
}

export function CommandPreview({ scrcpyPath, serial, argv, flash }: Props) {
  const words = previewWords(scrcpyPath, serial, argv, nativeQuoting());
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(commandText(words));
      flash(t('cmd.copied'));
    } catch {
      flash(t('cmd.copyFailed'));
    }
  };
  return (
    <>
      <div class="cmd-head">
        <h2>{t('cmd.title')}</h2>
        <button type="button" class="btn sm ghost" onClick={() => void copy()}>
          {t('cmd.copy')}
        </button>
      </div>
      <div class="cmd-box">
        <code class="cmd-code">
          {/* Each word is kept whole on its line (a flag like "-s" never splits);
              only a word wider than the whole box breaks inside. */}
          {words.map((w, i) => (
            <Fragment key={i}>
              {i > 0 && ' '}
              <span class="word">
                {w.map((p, j) => (
                  <span key={j} class={p.kind}>
                    {p.text}
                  </span>
                ))}
              </span>
            </Fragment>
          ))}
        </code>
      </div>
    </>
  );
}
