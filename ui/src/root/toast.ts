import type { Store } from './store';

export const TOAST_MS = 2400;

/**
 * One notification at a time: a new text replaces the shown one at once and
 * restarts the hide timer. An empty text is ignored, so it never blanks out a
 * message the user is still reading.
 */
export function createFlash(store: Store<{ toast: string | null }>): (text: string) => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return (text) => {
    if (!text) return;
    store.set({ toast: text });
    clearTimeout(timer);
    timer = setTimeout(() => store.set({ toast: null }), TOAST_MS);
  };
}
