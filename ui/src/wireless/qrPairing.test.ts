import { describe, expect, it, vi } from 'vitest';
import type { MdnsDiscovery, MdnsService } from '../bridge/contract';
import { newCredentials, pairingQrText } from './credentials';
import { dev } from '../testing/fakeApi';
import { alreadyListed, runQrPairing, type PairingApi } from './qrPairing';
import { t } from '../i18n';

const creds = { name: 'kestrix-abcdefghij', password: 'secretpassword42' };
const svc = (name: string, kind: 'pairing' | 'connect', address: string): MdnsService => ({
  name,
  kind,
  address,
  service: kind === 'pairing' ? '_adb-tls-pairing._tcp' : '_adb-tls-connect._tcp',
});
const found = (...services: MdnsService[]): MdnsDiscovery => ({ supported: true, services });

/** A clock that moves only when the pairing sleeps. */
function fakeClock() {
  let t = 0;
  return {
    now: () => t,
    sleep: vi.fn(async (ms: number) => {
      t += ms;
    }),
  };
}

/** Discovery answers in turn (the last one repeats), and adb's replies to pair and connect. */
function scriptedApi(answers: MdnsDiscovery[], pair = 'Successfully paired to 10.0.0.5:37011 [guid=adb-PHONE-x1]', connect = 'connected to 10.0.0.5:41357') {
  let i = 0;
  return {
    mdnsServices: vi.fn(async () => answers[Math.min(i++, answers.length - 1)]),
    adbPair: vi.fn(async () => pair),
    adbConnect: vi.fn(async () => connect),
  } satisfies PairingApi;
}

const nothing = found(svc('adb-OTHER-y2', 'connect', '10.0.0.9:40000'));
const offered = found(svc('someone-else', 'pairing', '10.0.0.7:30000'), svc(creds.name, 'pairing', '10.0.0.5:37011'));

describe('credentials', () => {
  it('are new for every attempt and read as Android expects', () => {
    const a = newCredentials();
    const b = newCredentials();
    expect(a.name).not.toBe(b.name);
    expect(a.password).not.toBe(b.password);
    expect(a.name).toMatch(/^kestrix-[a-z2-9]{10}$/);
    expect(a.password).toMatch(/^[a-z2-9]{16}$/);
    expect(pairingQrText(a)).toBe(`WIFI:T:ADB;S:${a.name};P:${a.password};;`);
  });

  it('take every character with equal chance from the random bytes', () => {
    const fill = (bytes: Uint8Array) => bytes.map((_, i) => i * 32 + 31);
    expect(newCredentials(fill).password).toBe('9'.repeat(16));
    expect(newCredentials((bytes) => bytes.fill(0)).password).toBe('a'.repeat(16));
  });
});

describe('QR pairing', () => {
  it('waits for our pairing service, pairs with our password, then connects to the same phone', async () => {
    const clock = fakeClock();
    const api = scriptedApi([
      nothing,
      nothing,
      offered,
      found(svc('adb-OTHER-y2', 'connect', '10.0.0.5:40000'), svc('adb-PHONE-x1', 'connect', '10.0.0.5:41357')),
    ]);
    const stages: string[] = [];
    const outcome = await runQrPairing(api, creds, { ...clock, onStage: (s, a) => stages.push(`${s} ${a}`.trim()) });
    expect(outcome).toEqual({ kind: 'connected', address: '10.0.0.5:41357', text: 'connected to 10.0.0.5:41357' });
    expect(api.adbPair.mock.calls).toEqual([['10.0.0.5:37011', creds.password]]);
    // The phone named in adb's pairing reply, not another one on the same address.
    expect(api.adbConnect.mock.calls).toEqual([['10.0.0.5:41357']]);
    expect(stages).toEqual(['waiting', 'pairing 10.0.0.5:37011', 'connecting', 'connecting 10.0.0.5:41357']);
    expect(clock.sleep).toHaveBeenCalledTimes(2);
  });

  it('finds the phone by its address when adb names no guid', async () => {
    const api = scriptedApi(
      [offered, found(svc('adb-A', 'connect', '10.0.0.9:40000'), svc('adb-B', 'connect', '10.0.0.5:39999'))],
      'Successfully paired to 10.0.0.5:37011',
    );
    const outcome = await runQrPairing(api, creds, fakeClock());
    expect(outcome.kind).toBe('connected');
    expect(api.adbConnect.mock.calls).toEqual([['10.0.0.5:39999']]);
  });

  // The backend judges adb's replies: a failed step rejects with its text.
  const rejecting = (answers: MdnsDiscovery[], entry: 'adbPair' | 'adbConnect', error: string) => {
    const api = scriptedApi(answers);
    api[entry].mockImplementation(() => Promise.reject(error));
    return api;
  };

  it.each([
    {
      what: 'a wrong password',
      api: () => rejecting([offered], 'adbPair', '配对失败：配对码错误，或手机上的配对端口已变化\nFailed: Wrong password or connection was dropped.'),
      outcome: {
        kind: 'failed', stage: 'pairing',
        text: '配对失败：配对码错误，或手机上的配对端口已变化\nFailed: Wrong password or connection was dropped.',
      },
    },
    {
      what: 'adb repeating the password in its complaint',
      api: () => rejecting([offered], 'adbPair', `配对失败\nerror: bad code ${creds.password}`),
      outcome: { kind: 'failed', stage: 'pairing', text: '配对失败\nerror: bad code ******' },
    },
    {
      what: 'a failed call with no lead-in',
      api: () => rejecting([offered], 'adbPair', '未找到 adb'),
      outcome: { kind: 'failed', stage: 'pairing', text: '配对失败：未找到 adb' },
    },
    {
      what: 'an adb too old to discover',
      api: () => scriptedApi([{ supported: false, services: [] }]),
      outcome: { kind: 'failed', stage: 'waiting', text: t('qr.tooOld') },
    },
    {
      what: 'a refused connection',
      api: () => rejecting([offered, found(svc('adb-PHONE-x1', 'connect', '10.0.0.5:41357'))], 'adbConnect',
        "连接失败\nfailed to connect to '10.0.0.5:41357': Connection refused"),
      outcome: { kind: 'failed', stage: 'connecting', text: "连接失败\nfailed to connect to '10.0.0.5:41357': Connection refused" },
    },
  ])('ends on $what with what went wrong', async ({ api, outcome }) => {
    const fake = api();
    expect(await runQrPairing(fake, creds, fakeClock())).toEqual(outcome);
    if (outcome.stage !== 'connecting') expect(fake.adbConnect).not.toHaveBeenCalled();
  });

  it('does not connect a phone that adb already connected by itself', async () => {
    const api = {
      ...scriptedApi([offered, found(svc('adb-PHONE-x1', 'connect', '10.0.0.5:41357'))]),
      listDevices: vi.fn(async () => [dev('R58M'), dev('adb-PHONE-x1._adb-tls-connect._tcp')]),
    };
    const outcome = await runQrPairing(api, creds, fakeClock());
    expect(outcome).toEqual({
      kind: 'connected', address: '10.0.0.5:41357', text: 'adb 已自动连接 adb-PHONE-x1._adb-tls-connect._tcp',
    });
    expect(api.adbConnect).not.toHaveBeenCalled();
  });

  it.each([
    ['its mDNS name', [dev('adb-PHONE-x1._adb-tls-connect._tcp')], 'adb-PHONE-x1', 'adb-PHONE-x1._adb-tls-connect._tcp'],
    ['its address', [dev('10.0.0.5:41357')], null, '10.0.0.5:41357'],
    ['another phone only', [dev('adb-PHONE-x10._adb-tls-connect._tcp'), dev('10.0.0.5:5555')], 'adb-PHONE-x1', null],
  ])('finds the paired phone in the list by %s', (_, devices, guid, serial) => {
    expect(alreadyListed(devices, guid, '10.0.0.5:41357')?.serial ?? null).toBe(serial);
  });

  it('gives up after the time allowed when no phone scans', async () => {
    const clock = fakeClock();
    const api = scriptedApi([nothing]);
    const outcome = await runQrPairing(api, creds, { ...clock, timeoutMs: 120_000, pollMs: 1_000 });
    expect(outcome).toMatchObject({ kind: 'timeout', stage: 'waiting' });
    expect(outcome.kind === 'timeout' && outcome.text).toContain('2 分钟内没有手机扫码');
    expect(clock.now()).toBe(120_000);
    expect(api.mdnsServices).toHaveBeenCalledTimes(121);
    expect(api.adbPair).not.toHaveBeenCalled();
  });

  it('gives up when the paired phone never offers a connection in the same time', async () => {
    const clock = fakeClock();
    const api = scriptedApi([nothing, offered, nothing]);
    const outcome = await runQrPairing(api, creds, { ...clock, timeoutMs: 10_000 });
    expect(outcome).toMatchObject({ kind: 'timeout', stage: 'connecting' });
    expect(api.adbConnect).not.toHaveBeenCalled();
  });

  it('stops when cancelled, and never pairs after that', async () => {
    const abort = new AbortController();
    const api = scriptedApi([nothing, offered]);
    const sleep = vi.fn(async () => abort.abort());
    const outcome = await runQrPairing(api, creds, { signal: abort.signal, now: () => 0, sleep });
    expect(outcome).toEqual({ kind: 'cancelled' });
    expect(api.mdnsServices).toHaveBeenCalledTimes(1);
    expect(api.adbPair).not.toHaveBeenCalled();
  });

  it('reports a failing discovery call without the password', async () => {
    const api = scriptedApi([nothing]);
    api.mdnsServices.mockRejectedValueOnce('未找到 adb');
    expect(await runQrPairing(api, creds, fakeClock())).toEqual({
      kind: 'failed', stage: 'waiting', text: '无法查找附近的设备：未找到 adb',
    });
  });
});
