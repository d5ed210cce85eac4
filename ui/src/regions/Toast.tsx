import { useEffect } from 'preact/hooks';
import type { Toast as ToastState } from '../root/toast';
import { visibleText } from '../visibleText';
import { t } from '../i18n';

/**
 * The floating notification. Errors are announced at once (role "alert"), keep
 * their line breaks and carry a close button; Escape closes any notification
 * that waits to be closed, wherever the focus is.
 */
export function Toast({ toast, onDismiss }: { toast: ToastState | null; onDismiss: () => void }) {
  const sticky = toast !== null && (toast.error || toast.action !== undefined);
  useEffect(() => {
    if (!sticky) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !e.defaultPrevented) onDismiss();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [sticky, onDismiss]);
  if (toast === null) return null;
  return (
    // Keyed by text so that a replacing message plays its entrance again.
    <div
      class={`toast${toast.error ? ' error' : ''}${sticky ? ' sticky' : ''}`}
      role={toast.error ? 'alert' : 'status'}
      aria-live={toast.error ? 'assertive' : 'polite'}
      key={toast.text}
    >
      <span class="toast-text">{visibleText(toast.text)}</span>
      {toast.action && (
        <button type="button" class="toast-btn" onClick={toast.action.run}>
          {toast.action.label}
        </button>
      )}
      {sticky && (
        <button type="button" class="toast-close" aria-label={t('toast.close')} title={t('toast.closeTip')} onClick={onDismiss}>
          ×
        </button>
      )}
    </div>
  );
}
