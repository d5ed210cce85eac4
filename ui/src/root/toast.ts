import type { Store } from './store';

export const TOAST_MS = 2400;

export interface ToastAction {
  label: string;
  run: () => void;
}

/** The notification on screen. `error` and `action` notices stay until dismissed or replaced. */
export interface Toast {
  text: string;
  error: boolean;
  action?: ToastAction;
}

export interface FlashOptions {
  error?: boolean;
  action?: ToastAction;
}

export type Flash = (text: string, opts?: FlashOptions) => void;

/** Shorthand for the many places that show a failure. */
export const asError: FlashOptions = { error: true };

/**
 * One notification at a time: a new text replaces the shown one at once.
 * A plain confirmation hides itself after 2.4 s. An error, or a notice that
 * offers an action, stays until the user closes it (or a newer notice takes
 * its place): it has to be read, or its button reached, and 2.4 s is too
 * short for either. An empty text is ignored, so it never blanks out a
 * message the user is still reading.
 */
export function createFlash(store: Store<{ toast: Toast | null }>): { flash: Flash; dismiss: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flash: Flash = (text, opts = {}) => {
    if (!text) return;
    clearTimeout(timer);
    const toast: Toast = { text, error: opts.error === true };
    if (opts.action) toast.action = opts.action;
    store.set({ toast });
    if (!toast.error && !toast.action) timer = setTimeout(() => store.set({ toast: null }), TOAST_MS);
  };
  const dismiss = () => {
    clearTimeout(timer);
    if (store.get().toast !== null) store.set({ toast: null });
  };
  return { flash, dismiss };
}
