import type { Question, RootState } from './state';
import type { Store } from './store';

/**
 * One yes/no question at a time, shown by the page's dialog: `ask` resolves
 * with the user's answer; a second question while one is open is answered no
 * at once (the user is busy with the first).
 */
export function createQuestions(store: Store<RootState>) {
  let pending: ((yes: boolean) => void) | null = null;

  function ask(question: Question): Promise<boolean> {
    if (pending) return Promise.resolve(false);
    return new Promise((resolve) => {
      pending = resolve;
      store.set({ question });
    });
  }

  function answer(yes: boolean): void {
    const resolve = pending;
    pending = null;
    store.set({ question: null });
    resolve?.(yes);
  }

  return { ask, answer };
}
