import { errorText } from '../bridge/api';
import type { MdnsDiscovery, MdnsService } from '../bridge/contract';

// The "nearby devices" list asks adb again and again while it is open: one
// call at a time, the next one a few seconds after the previous answer.

export const NEARBY_POLL_MS = 3_000;

export type NearbyView =
  | { status: 'searching' }
  | { status: 'found'; services: MdnsService[] }
  | { status: 'too-old' }
  | { status: 'error'; text: string };

export interface NearbyTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realTimers: NearbyTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * Starts asking; returns the function that stops. An adb too old for
 * discovery is said once and not asked again (until the list is opened anew);
 * a failure is shown and asked again, since choosing another folder or
 * starting adb's server may mend it.
 */
export function watchNearby(
  discover: () => Promise<MdnsDiscovery>,
  show: (view: NearbyView) => void,
  pollMs: number = NEARBY_POLL_MS,
  timers: NearbyTimers = realTimers,
): () => void {
  let stopped = false;
  let timer: unknown;
  const ask = async () => {
    let view: NearbyView;
    try {
      const answer = await discover();
      view = answer.supported ? { status: 'found', services: answer.services } : { status: 'too-old' };
    } catch (e) {
      view = { status: 'error', text: errorText(e) };
    }
    if (stopped) return;
    show(view);
    if (view.status !== 'too-old') timer = timers.setTimeout(() => void ask(), pollMs);
  };
  show({ status: 'searching' });
  void ask();
  return () => {
    stopped = true;
    timers.clearTimeout(timer);
  };
}
