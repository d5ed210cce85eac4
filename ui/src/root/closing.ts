import type { Api } from '../bridge/api';
import { saveCloseChoice, type CloseChoice } from '../storage';
import type { RootState } from './state';
import type { Store } from './store';
import { asError, type Flash } from './toast';
import { t } from '../i18n';

/** What the user answers when the window closes with sessions running. */
export type CloseAnswer = 'keep' | 'stop' | 'cancel';

/**
 * Closing the window while sessions run. The window asks first (the event);
 * the page tells it at once that it is asking, then closes it or not. The
 * sessions are the backend's to stop; the page only decides whether to ask.
 * `stopAll` stops every running session and answers the failures' texts.
 */
export function createCloseOps(
  store: Store<RootState>,
  api: Api,
  flash: Flash,
  stopAll: () => Promise<string[]>,
) {
  const tell = (answer: 'asking' | 'close' | 'cancel') => api.shellClose(answer).catch(() => undefined);

  async function finish(answer: 'keep' | 'stop'): Promise<void> {
    if (answer === 'stop') {
      const failures = await stopAll();
      // A session that could not be stopped would run on unseen: the window stays.
      if (failures.length > 0) {
        flash([t('close.stopFailed'), ...failures].join('\n'), asError);
        await tell('cancel');
        return;
      }
    }
    await tell('close');
  }

  async function onCloseRequested(): Promise<void> {
    // At once, also while the question is already up: the window waits for
    // the user instead of closing for want of an answer.
    await tell('asking');
    const s = store.get();
    if (s.closing) return;
    if (s.closeChoice !== 'ask') return finish(s.closeChoice);
    store.set({ closing: true });
  }

  async function answer(choice: CloseAnswer, remember: boolean): Promise<void> {
    store.set({ closing: false });
    if (choice === 'cancel') {
      await tell('cancel');
      return;
    }
    if (remember) setChoice(choice);
    await finish(choice);
  }

  function setChoice(choice: CloseChoice): void {
    saveCloseChoice(choice);
    store.set({ closeChoice: choice });
  }

  return { onCloseRequested, answer, setChoice };
}
