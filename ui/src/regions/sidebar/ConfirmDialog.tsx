import { t } from '../../i18n';
import { AlertDialog } from '../AlertDialog';

interface ConfirmDialogProps {
  title: string;
  question: string;
  confirm: string;
  onAnswer: (yes: boolean) => void;
}

/** A question the user answers before a step with consequences; Esc says no. */
export function ConfirmDialog({ title, question, confirm, onAnswer }: ConfirmDialogProps) {
  return (
    <AlertDialog id="confirm" title={title} text={question} cancel={t('confirm.cancel')} onCancel={() => onAnswer(false)}>
      <button type="button" class="btn primary" onClick={() => onAnswer(true)}>
        {confirm}
      </button>
    </AlertDialog>
  );
}
