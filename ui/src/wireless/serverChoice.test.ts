import { describe, expect, it, vi } from 'vitest';
import type { Device, MdnsDiscovery } from '../bridge/contract';
import { dev } from '../testing/fakeApi';
import { runQrPairing } from './qrPairing';
import { pairingVia, viaServer } from './serverChoice';

const FAR = '10.0.0.2:5037';
const saved = [{ server: FAR }, { server: '[fd00::5]:5038' }];

describe('viaServer', () => {
  it.each([
    ['', saved, ''],
    [FAR, saved, FAR],
    // Removed while chosen, or nothing saved at all: the local server.
    [FAR, [{ server: '[fd00::5]:5038' }], ''],
    [FAR, [], ''],
  ])('%j among %j goes through %j', (chosen, servers, server) => {
    expect(viaServer(chosen, servers)).toBe(server);
  });
});

describe('QR pairing through a chosen server', () => {
  const creds = { name: 'kestrix-abcdefghij', password: 'secretpassword42' };
  const discovery: MdnsDiscovery = {
    supported: true,
    services: [
      { name: creds.name, service: '_adb-tls-pairing._tcp', kind: 'pairing', address: '10.0.0.5:37011' },
      { name: 'adb-PHONE-x1', service: '_adb-tls-connect._tcp', kind: 'connect', address: '10.0.0.5:41357' },
    ],
  };
  // The phone, connected by its mDNS name, as one server or the other lists it.
  const phoneOn = (server: string): Device => ({ ...dev('adb-PHONE-x1._adb-tls-connect._tcp'), ...(server && { server }) });

  it.each([
    // Listed by the server that paired: adb connected it by itself.
    { server: FAR, listedOn: FAR, connects: false },
    { server: '', listedOn: '', connects: false },
    // Listed by another server only: that link does not spare this one.
    { server: FAR, listedOn: '', connects: true },
    { server: '', listedOn: FAR, connects: true },
  ])('pairing through $server with the phone listed on $listedOn: connects itself $connects', async ({ server, listedOn, connects }) => {
    const api = {
      mdnsServices: vi.fn(async (_server?: string) => discovery),
      adbPair: vi.fn(async (_a: string, _c: string, _server?: string) => 'Successfully paired to 10.0.0.5:37011 [guid=adb-PHONE-x1]'),
      adbConnect: vi.fn(async (_a: string, _server?: string) => 'connected to 10.0.0.5:41357'),
      listDevices: vi.fn(async () => [phoneOn(listedOn), dev('USB1')]),
      adbVersion: vi.fn(async () => ({ version: '35', major: 35, can_pair: true })),
    };
    const outcome = await runQrPairing(pairingVia(api, server), creds);
    expect(outcome.kind).toBe('connected');
    expect(api.mdnsServices.mock.calls.every(([s]) => s === server)).toBe(true);
    expect(api.adbPair.mock.calls).toEqual([['10.0.0.5:37011', creds.password, server]]);
    expect(api.adbConnect.mock.calls).toEqual(connects ? [['10.0.0.5:41357', server]] : []);
  });
});
