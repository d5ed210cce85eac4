import type { Device } from '../../bridge/contract';
import { t, type TextKey } from '../../i18n';

// Every state adb prints for a device (its connection_state names), in the
// user's words. "no permissions" runs on with adb's explanation and a link.

const STATE_WORDS: Record<string, TextKey> = {
  offline: 'state.offline',
  unauthorized: 'state.unauthorized',
  recovery: 'state.recovery',
  sideload: 'state.sideload',
  bootloader: 'state.bootloader',
  host: 'state.host',
  rescue: 'state.rescue',
  authorizing: 'state.authorizing',
  connecting: 'state.connecting',
  detached: 'state.detached',
  unknown: 'state.unknown',
  // Not adb's: the backend's for a device whose server stopped answering,
  // and the page's own for one that left the live list.
  unreachable: 'state.unreachable',
  gone: 'state.gone',
};

/** The page's state for a device that left the live list; it stays shown, marked, until the next refresh. */
export const GONE = 'gone';

export const isNoPermissions = (state: string) => state.startsWith('no permissions');

/** Ready for scrcpy, screenshots and facts: adb's "device" state only. */
export const isReady = (state: string) => state === 'device';

/** The state as a short word; a ready device needs none. */
export function stateName(state: string): string {
  if (isReady(state)) return '';
  if (isNoPermissions(state)) return t('state.noPermissions');
  const word = Object.hasOwn(STATE_WORDS, state) ? STATE_WORDS[state] : undefined;
  return word ? t(word) : state;
}

/** The status line of a card that is not ready: what to do where there is something to do. */
export function stateLine(state: string): string {
  if (state === 'unauthorized') return t('state.unauthorizedLine');
  if (isNoPermissions(state)) return t('state.noPermissionsHint');
  if (state === 'offline') return t('state.offlineLine');
  if (state === 'unreachable') return t('state.unreachableLine');
  if (state === GONE) return t('state.goneLine');
  return stateName(state);
}

/** What the facts area says for a device that cannot give any; null for a ready one. */
export function factsHint(state: string): string | null {
  if (isReady(state)) return null;
  if (state === 'unauthorized') return t('state.unauthorizedHint');
  return stateLine(state);
}

/** Why a device cannot be launched or captured now; null when it can. */
export function notReadyReason(device: Device | undefined): string | null {
  if (!device || isReady(device.state)) return null;
  return t('state.notReady', { state: stateName(device.state), hint: factsHint(device.state) ?? '' });
}
