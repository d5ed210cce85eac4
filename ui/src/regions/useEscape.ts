import { useEffect } from 'preact/hooks';

/**
 * Esc anywhere in the window calls `onEscape` while the caller is shown; the
 * key is marked as handled, so a sticky notice under a dialog stays.
 */
export function useEscape(onEscape: () => void) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onEscape();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onEscape]);
}
