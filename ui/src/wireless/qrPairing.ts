import { errorText } from '../bridge/api';
import type { AdbVersion, Device, MdnsDiscovery, MdnsService } from '../bridge/contract';
import type { Credentials } from './credentials';
import { t } from '../i18n';

// Pairing by QR code, driven from the page: show the code, wait for the phone
// to announce its pairing service under our name, pair with our password,
// then connect to the same phone's connection service. The backend only runs
// the adb commands; the waiting happens here, one discovery call at a time.

export const PAIRING_TIMEOUT_MS = 120_000;
export const PAIRING_POLL_MS = 1_000;

export interface PairingApi {
  mdnsServices(): Promise<MdnsDiscovery>;
  adbPair(addr: string, code: string): Promise<string | null>;
  adbConnect(addr: string): Promise<string | null>;
  /** The devices adb lists: a paired phone adb connected by itself is not connected twice. */
  listDevices?(): Promise<Device[]>;
  /** Asked before a code is drawn: pairing needs adb 30 or newer. */
  adbVersion?(): Promise<AdbVersion>;
}

/**
 * The listed device that is the phone just paired: adb 30 and later connect a
 * paired phone by themselves under its mDNS name ("<guid>._adb-tls-connect._tcp"),
 * or it may already be listed under its address.
 */
export function alreadyListed(devices: readonly Device[], guid: string | null, address: string): Device | null {
  return (
    devices.find((d) => (guid !== null && d.serial.startsWith(`${guid}.`)) || d.serial === address) ?? null
  );
}

export type Stage = 'waiting' | 'pairing' | 'connecting';

export type Outcome =
  | { kind: 'connected'; address: string; text: string }
  | { kind: 'failed'; stage: Stage; text: string }
  | { kind: 'timeout'; stage: Stage; text: string }
  | { kind: 'cancelled' };

export interface PairingOptions {
  timeoutMs?: number;
  pollMs?: number;
  signal?: AbortSignal;
  /** Each stage as it begins, with the address it works on (empty while waiting). */
  onStage?: (stage: Stage, address: string) => void;
  now?: () => number;
  sleep?: (ms: number, signal?: AbortSignal) => Promise<void>;
}

function realSleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener('abort', done);
      resolve();
    }
    signal?.addEventListener('abort', done);
  });
}

/** "192.168.1.5:37011" → "192.168.1.5"; "[fe80::1]:41000" → "[fe80::1]". */
export function hostOf(address: string): string {
  const colon = address.lastIndexOf(':');
  return colon < 0 ? address : address.slice(0, colon);
}

/** The phone's own name for itself, which adb prints after a pairing: "… [guid=adb-XYZ-abc]". */
export function pairedGuid(reply: string): string | null {
  return /\[guid=([^\]\s]+)\]/.exec(reply)?.[1] ?? null;
}

/**
 * The connection service of the phone that was just paired: the one named
 * like the phone's guid, else (adb before 31 prints no guid) the one on the
 * same address.
 */
export function connectServiceOf(services: readonly MdnsService[], guid: string | null, host: string): MdnsService | null {
  const connect = services.filter((s) => s.service === '_adb-tls-connect._tcp');
  return (guid ? connect.find((s) => s.name === guid) : undefined) ?? connect.find((s) => hostOf(s.address) === host) ?? null;
}

export async function runQrPairing(api: PairingApi, creds: Credentials, opts: PairingOptions = {}): Promise<Outcome> {
  const now = opts.now ?? Date.now;
  const sleep = opts.sleep ?? realSleep;
  const poll = opts.pollMs ?? PAIRING_POLL_MS;
  const deadline = now() + (opts.timeoutMs ?? PAIRING_TIMEOUT_MS);
  const minutes = Math.round((opts.timeoutMs ?? PAIRING_TIMEOUT_MS) / 60_000);
  const cancelled = () => opts.signal?.aborted === true;
  // Whatever a tool says is shown to the user; the password never is.
  const hide = (text: string) => text.split(creds.password).join('******');

  type Search = { found: MdnsService } | { end: Outcome } | { timedOut: true };

  /** Discovery until `pick` finds something, the time is up, or the user cancels. */
  async function search(stage: Stage, pick: (d: MdnsDiscovery) => MdnsService | null): Promise<Search> {
    for (;;) {
      if (cancelled()) return { end: { kind: 'cancelled' } };
      let answer: MdnsDiscovery;
      try {
        answer = await api.mdnsServices();
      } catch (e) {
        return { end: { kind: 'failed', stage, text: t('qr.searchFailed', { error: hide(errorText(e)) }) } };
      }
      if (cancelled()) return { end: { kind: 'cancelled' } };
      if (!answer.supported) return { end: { kind: 'failed', stage, text: t('qr.tooOld') } };
      const found = pick(answer);
      if (found) return { found };
      const left = deadline - now();
      if (left <= 0) return { timedOut: true };
      await sleep(Math.min(poll, left), opts.signal);
    }
  }

  opts.onStage?.('waiting', '');
  const offered = await search('waiting', (d) =>
    d.services.find((s) => s.service === '_adb-tls-pairing._tcp' && s.name === creds.name) ?? null,
  );
  if ('end' in offered) return offered.end;
  if ('timedOut' in offered)
    return {
      kind: 'timeout',
      stage: 'waiting',
      text: t('qr.noScan', { n: minutes }),
    };
  const pairing = offered.found;

  opts.onStage?.('pairing', pairing.address);
  // The backend judges adb's reply: a failed pairing rejects, with its reason.
  let reply: string;
  try {
    reply = (await api.adbPair(pairing.address, creds.password)) ?? '';
  } catch (e) {
    const text = hide(errorText(e));
    return { kind: 'failed', stage: 'pairing', text: text.startsWith(t('qr.pairFailedPrefix')) ? text : t('qr.pairFailed', { error: text }) };
  }
  if (cancelled()) return { kind: 'cancelled' };

  opts.onStage?.('connecting', '');
  const guid = pairedGuid(reply);
  const host = hostOf(pairing.address);
  const announced = await search('connecting', (d) => connectServiceOf(d.services, guid, host));
  if ('end' in announced) return announced.end;
  if ('timedOut' in announced)
    return {
      kind: 'timeout',
      stage: 'connecting',
      text: t('qr.noService', { n: minutes }),
    };
  const target = announced.found;

  opts.onStage?.('connecting', target.address);
  // adb may have connected the phone by itself meanwhile: then it is listed,
  // and a second connection would list it twice.
  if (api.listDevices) {
    try {
      const listed = alreadyListed(await api.listDevices(), guid, target.address);
      if (listed) return { kind: 'connected', address: target.address, text: t('qr.autoConnected', { serial: listed.serial }) };
    } catch {
      // The list is only a shortcut; connecting says what is wrong, if anything.
    }
  }
  let answer: string;
  try {
    answer = (await api.adbConnect(target.address)) ?? '';
  } catch (e) {
    const text = hide(errorText(e));
    return { kind: 'failed', stage: 'connecting', text: text.startsWith(t('qr.connectFailedPrefix')) ? text : t('qr.connectFailed', { error: text }) };
  }
  return { kind: 'connected', address: target.address, text: hide(answer.trim()) || t('qr.connected', { addr: target.address }) };
}
