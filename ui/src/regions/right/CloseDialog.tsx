import { useEffect, useRef, useState } from 'preact/hooks';
import type { CloseAnswer } from '../../root/closing';
import { t } from '../../i18n';

interface CloseDialogProps {
  running: number;
  background: number;
  onAnswer: (answer: CloseAnswer, remember: boolean) => void;
}

/** Asked when the window closes while sessions run; Esc cancels the close. */
export function CloseDialog({ running, background, onAnswer }: CloseDialogProps) {
  const [remember, setRemember] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);
  // Focus starts on the harmless answer.
  useEffect(() => cancel.current?.focus(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onAnswer('cancel', false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onAnswer]);
  return (
    <div class="modal-backdrop">
      <div class="modal confirm-dialog close-dialog" role="alertdialog" aria-modal="true"
        aria-labelledby="close-title" aria-describedby="close-text">
        <div class="modal-head">
          <h2 id="close-title">{t('close.title')}</h2>
        </div>
        <p id="close-text" class="confirm-text">
          {(background > 0
            ? t('close.runningBackground', { n: running, background })
            : t('close.running', { n: running })) + t('close.keptNote')}
        </p>
        <label class="close-remember">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.currentTarget.checked)} />
          {t('close.dontAsk')}
        </label>
        <div class="modal-foot">
          <button type="button" class="btn" ref={cancel} onClick={() => onAnswer('cancel', false)}>
            {t('close.cancel')}
          </button>
          <button type="button" class="btn danger" onClick={() => onAnswer('stop', remember)}>
            {t('close.stopAll')}
          </button>
          <button type="button" class="btn primary" onClick={() => onAnswer('keep', remember)}>
            {t('close.keep')}
          </button>
        </div>
      </div>
    </div>
  );
}
