import type { Api } from '../bridge/api';
import type { AdbServer } from '../bridge/contract';
import type { PairingApi } from './qrPairing';

// Connecting, pairing and discovery go through one adb server the user
// picks: the local one ('') or a saved remote one ("HOST:PORT"), whose
// machine then reaches the phones next to it.

/**
 * The server the wireless steps go through: the chosen one while it is still
 * saved, else the local one. A server removed while chosen falls back here,
 * at the next step, without the choice having to be cleared first.
 */
export function viaServer(chosen: string, servers: readonly Pick<AdbServer, 'server'>[]): string {
  return chosen !== '' && servers.some((s) => s.server === chosen) ? chosen : '';
}

/**
 * The calls of a QR pairing, all through `server`. The devices the pairing
 * checks for "already connected" are that server's only: a phone listed by
 * another server is another link, which does not spare this one.
 */
export function pairingVia(
  api: Pick<Api, 'mdnsServices' | 'adbPair' | 'adbConnect' | 'listDevices' | 'adbVersion'>,
  server: string,
): PairingApi {
  return {
    mdnsServices: () => api.mdnsServices(server),
    adbPair: (addr, code) => api.adbPair(addr, code, server),
    adbConnect: (addr) => api.adbConnect(addr, server),
    listDevices: async () => (await api.listDevices()).filter((d) => (d.server ?? '') === server),
    adbVersion: () => api.adbVersion(),
  };
}
