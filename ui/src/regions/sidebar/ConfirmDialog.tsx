import { useEffect, useRef } from 'preact/hooks';
import { t } from '../../i18n';

interface ConfirmDialogProps {
  title: string;
  question: string;
  confirm: string;
  onAnswer: (yes: boolean) => void;
}

/** A question the user answers before a step with consequences; Esc says no. */
export function ConfirmDialog({ title, question, confirm, onAnswer }: ConfirmDialogProps) {
  const cancel = useRef<HTMLButtonElement>(null);
  // Focus starts on the harmless answer.
  useEffect(() => cancel.current?.focus(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onAnswer(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onAnswer]);
  return (
    <div class="modal-backdrop">
      <div class="modal confirm-dialog" role="alertdialog" aria-modal="true" aria-labelledby="confirm-title"
        aria-describedby="confirm-text">
        <div class="modal-head">
          <h2 id="confirm-title">{title}</h2>
        </div>
        <p id="confirm-text" class="confirm-text">
          {question}
        </p>
        <div class="modal-foot">
          <button type="button" class="btn" ref={cancel} onClick={() => onAnswer(false)}>
            {t('confirm.cancel')}
          </button>
          <button type="button" class="btn primary" onClick={() => onAnswer(true)}>
            {confirm}
          </button>
        </div>
      </div>
    </div>
  );
}
