import { useState } from 'preact/hooks';
import type { CloseAnswer } from '../../root/closing';
import { t } from '../../i18n';
import { AlertDialog } from '../AlertDialog';

interface CloseDialogProps {
  running: number;
  background: number;
  onAnswer: (answer: CloseAnswer, remember: boolean) => void;
}

/** Asked when the window closes while sessions run; Esc cancels the close. */
export function CloseDialog({ running, background, onAnswer }: CloseDialogProps) {
  const [remember, setRemember] = useState(false);
  const text =
    (background > 0 ? t('close.runningBackground', { n: running, background }) : t('close.running', { n: running })) +
    t('close.keptNote');
  return (
    <AlertDialog id="close" className="close-dialog" title={t('close.title')} text={text} cancel={t('close.cancel')}
      onCancel={() => onAnswer('cancel', false)}
      extra={
        <label class="close-remember">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.currentTarget.checked)} />
          {t('close.dontAsk')}
        </label>
      }>
      <button type="button" class="btn danger" onClick={() => onAnswer('stop', remember)}>
        {t('close.stopAll')}
      </button>
      <button type="button" class="btn primary" onClick={() => onAnswer('keep', remember)}>
        {t('close.keep')}
      </button>
    </AlertDialog>
  );
}
