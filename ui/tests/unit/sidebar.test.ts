import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Api } from '../../src/bridge/api';
import {
  BATCH_ACTIONS, connect, forget, installApk, openDir, pair, pickScrcpyDir, reconnect, reconnectOffline,
  restartAdb, runBatch, toggleWireless, type SidebarDeps,
} from '../../src/regions/sidebar/actions';
import { versionText } from '../../src/regions/sidebar/versionText';
import { dev, fakeApi } from './fakeApi';

function deps(api: Api) {
  const flashes: string[] = [];
  const errors: string[] = [];
  const d: SidebarDeps & { flashes: string[]; errors: string[]; recent: string[][] } = {
    api,
    flashes,
    errors,
    recent: [],
    flash: (t, o) => {
      flashes.push(t);
      if (o?.error) errors.push(t);
    },
    onRefresh: vi.fn(async () => undefined),
    onPickDir: vi.fn(async () => undefined),
    setRecent: (l) => d.recent.push(l),
  };
  return d;
}

beforeEach(() => localStorage.clear());

describe('versionText', () => {
  it.each([
    [null, '未检测到'],
    ['', '未检测到'],
    ['scrcpy 5.0.1 <https://example.com>', 'scrcpy 5.0.1'],
    ['SCRCPY 2.0', 'scrcpy 2.0'],
    ['scrcpy\t 3.1.', 'scrcpy 3.1.'],
    ['scrcpy v2.0 built for something long', 'scrcpy v2.0 built for so'],
    ['short', 'short'],
  ])('%j → %j', (v, out) => {
    expect(versionText(v)).toBe(out);
  });
});

describe('connect', () => {
  it.each([
    ['192.168.1.10', '192.168.1.10:5555'],
    ['  192.168.1.10:5556 ', '192.168.1.10:5556'],
    ['host:', 'host:'],
  ])('%j connects to %j, remembers it and refreshes', async (input, addr) => {
    const api = fakeApi({ adbConnect: vi.fn(async () => 'connected to x\n') });
    const d = deps(api);
    await connect(d, input);
    expect(api.adbConnect).toHaveBeenCalledWith(addr);
    expect([d.flashes, d.recent]).toEqual([['connected to x'], [[addr]]]);
    expect(d.onRefresh).toHaveBeenCalled();
  });

  it('does nothing for a blank field', async () => {
    const api = fakeApi();
    const d = deps(api);
    await connect(d, '   ');
    expect(d.flashes).toEqual([]);
    expect(api.adbConnect).not.toHaveBeenCalled();
  });

  it('a blank answer reads 已连接; a failure leaves the recent list alone', async () => {
    const adbConnect = vi.fn(async () => '  ');
    const d = deps(fakeApi({ adbConnect }));
    await connect(d, 'a:1');
    adbConnect.mockImplementationOnce(() => Promise.reject('failed to connect'));
    await connect(d, 'b:1');
    expect(d.flashes).toEqual(['已连接', 'failed to connect']);
    expect(d.errors).toEqual(['failed to connect']);
    expect(d.recent).toEqual([['a:1']]);
  });

  // Debian's adb 29 prints these and still exits with 0.
  it.each([
    "failed to connect to '10.0.0.9:5555': Connection refused",
    "failed to resolve host: 'nosuch.invalid': Name or service not known",
    'unable to connect to 10.0.0.9:5555: Connection refused',
    'cannot connect to 10.0.0.9:5555: No route to host (113)',
    '* cannot start server on remote host\nerror: cannot connect to daemon',
    "bad port number '70000' in '10.0.0.9:70000'",
  ])('a refusal in the reply (%j) is an error, is not remembered and refreshes nothing', async (reply) => {
    const d = deps(fakeApi({ adbConnect: vi.fn(async () => `${reply}\n`) }));
    await connect(d, '10.0.0.9');
    expect([d.errors, d.recent]).toEqual([[reply], []]);
    expect(d.onRefresh).not.toHaveBeenCalled();
  });

  it.each(['connected to 10.0.0.9:5555', 'already connected to 10.0.0.9:5555'])('%j is a success', async (reply) => {
    const d = deps(fakeApi({ adbConnect: vi.fn(async () => reply) }));
    await connect(d, '10.0.0.9');
    expect([d.errors, d.recent]).toEqual([[], [['10.0.0.9:5555']]]);
  });

  it('moves a known address to the top and forgets on request', async () => {
    const d = deps(fakeApi());
    for (const a of ['a:1', 'b:1', 'c:1', 'a:1']) await connect(d, a);
    expect(d.recent.at(-1)).toEqual(['a:1', 'c:1', 'b:1']);
    forget(d, 'c:1');
    expect(d.recent.at(-1)).toEqual(['a:1', 'b:1']);
  });
});

describe('pair', () => {
  it('answers the host with the default port for the connect field', async () => {
    const api = fakeApi({ adbPair: vi.fn(async () => '') });
    const d = deps(api);
    expect(await pair(d, ' 192.168.1.20:37011 ', ' 123456 ')).toBe('192.168.1.20:5555');
    expect(api.adbPair).toHaveBeenCalledWith('192.168.1.20:37011', '123456');
    expect(d.flashes).toEqual(['配对完成']);
    expect(d.onRefresh).not.toHaveBeenCalled();
  });

  it.each([['', '1'], ['a:1', ' ']])('stops silently with %j / %j', async (a, c) => {
    const d = deps(fakeApi());
    expect(await pair(d, a, c)).toBeNull();
    expect(d.flashes).toEqual([]);
  });

  it.each([
    ['a failed call', () => Promise.reject('wrong code'), 'wrong code'],
    ['a refusal in the reply', async () => 'Failed: Wrong password or connection was dropped.\n', 'Failed: Wrong password or connection was dropped.'],
    ['an adb without pairing', async () => 'adb: unknown command pair', 'adb: unknown command pair'],
  ])('%s is shown as an error and keeps pair mode', async (_, adbPair, shown) => {
    const d = deps(fakeApi({ adbPair: vi.fn(adbPair) }));
    expect(await pair(d, 'a:1', '1')).toBeNull();
    expect(d.errors).toEqual([shown]);
  });

  it('a reply saying it paired switches to connect mode', async () => {
    const d = deps(fakeApi({ adbPair: vi.fn(async () => 'Successfully paired to 10.0.0.9:37011 [guid=adb-X]\n') }));
    expect(await pair(d, '10.0.0.9:37011', '123456')).toBe('10.0.0.9:5555');
    expect(d.errors).toEqual([]);
  });
});

describe('card buttons', () => {
  it('a network device is disconnected and the list refreshed', async () => {
    const api = fakeApi();
    const d = deps(api);
    await toggleWireless(d, dev('10.0.0.2:5555'));
    expect(api.adbDisconnect).toHaveBeenCalledWith('10.0.0.2:5555');
    expect(d.flashes).toEqual(['已断开 10.0.0.2:5555']);
    expect(d.onRefresh).toHaveBeenCalled();
  });

  it('a USB device is switched to TCP/IP with a notice first and no refresh', async () => {
    const api = fakeApi({ adbTcpip: vi.fn(async () => 'restarting in TCP mode port: 5555\n') });
    const d = deps(api);
    await toggleWireless(d, dev('USB1'));
    expect(api.adbTcpip).toHaveBeenCalledWith('USB1');
    expect(d.flashes).toEqual(['正在开启无线调试…', 'restarting in TCP mode port: 5555']);
    expect(d.onRefresh).not.toHaveBeenCalled();
  });

  it('reconnect reports and refreshes, and leaves the recent list alone', async () => {
    const d = deps(fakeApi());
    await reconnect(d, '10.0.0.2:5555');
    expect([d.flashes, d.recent]).toEqual([['已重连'], []]);
    expect(d.onRefresh).toHaveBeenCalled();
  });

  it.each([
    ['reconnect', (d: SidebarDeps) => reconnect(d, '10.0.0.2:5555'), { adbConnect: async () => "failed to connect to '10.0.0.2:5555': Connection refused" }],
    ['disconnect', (d: SidebarDeps) => toggleWireless(d, dev('10.0.0.2:5555')), { adbDisconnect: async () => "error: no such device '10.0.0.2:5555'" }],
    ['tcpip', (d: SidebarDeps) => toggleWireless(d, dev('USB1')), { adbTcpip: async () => 'error: device offline' }],
  ])('a %s that adb refuses is an error and refreshes nothing', async (_, act, over) => {
    const d = deps(fakeApi(Object.fromEntries(Object.entries(over).map(([k, f]) => [k, vi.fn(f)]))));
    await act(d);
    expect(d.errors).toHaveLength(1);
    expect(d.flashes.at(-1)).toMatch(/^(failed|error)/);
    expect(d.onRefresh).not.toHaveBeenCalled();
  });
});

describe('batch and maintenance', () => {
  it.each(BATCH_ACTIONS.map((a) => [a.text, a]))('%s sends its adb arguments and tallies', async (_, action) => {
    const adbBatch = vi.fn(async (serials: string[]) => serials.map((serial) => ({ serial, ok: true, output: '' })));
    const d = deps(fakeApi({ adbBatch }));
    await runBatch(d, ['A', 'B', 'C'], action);
    expect(adbBatch).toHaveBeenCalledWith(['A', 'B', 'C'], action.args);
    expect([d.flashes, d.errors]).toEqual([[`${action.label}: 3/3 成功`], []]);
  });

  it('a batch that is not all-success names each failed device (model, else serial) and why', async () => {
    const adbBatch = vi.fn(async () => [
      { serial: 'A', ok: true, output: '' },
      { serial: 'B', ok: false, output: 'error: device offline\n' },
      { serial: 'C', ok: false, output: '' },
    ]);
    const d = deps(fakeApi({ adbBatch }));
    await runBatch(d, ['A', 'B', 'C'], BATCH_ACTIONS[0], [dev('B', 'offline', 'Pixel 8'), dev('C')]);
    expect(d.errors).toEqual(['唤醒: 1/3 成功\nPixel 8: error: device offline\nC: 失败']);
  });

  it('installs an APK on the ticked devices after the picker, or stops silently on cancel', async () => {
    const pickFile = vi.fn(async () => null as string | null);
    const installApkCall = vi.fn(async (serials: string[]) => serials.map((serial) => ({ serial, ok: true, output: 'Success' })));
    const d = deps(fakeApi({ pickFile, installApk: installApkCall }));
    await installApk(d, ['A', 'B']);
    expect(pickFile).toHaveBeenCalledWith('选择要安装的 APK', [{ name: 'APK', extensions: ['apk'] }]);
    expect(d.flashes).toEqual([]);
    pickFile.mockImplementationOnce(async () => '/tmp/app.apk');
    await installApk(d, ['A', 'B']);
    expect(installApkCall).toHaveBeenCalledWith(['A', 'B'], '/tmp/app.apk');
    expect(d.flashes).toEqual(['正在安装到 2 台设备…', '安装完成: 2/2 成功']);
    installApkCall.mockImplementationOnce(async () => [
      { serial: 'A', ok: true, output: 'Success' },
      { serial: 'B', ok: false, output: 'Performing Streamed Install\nadb: failed to install /tmp/app.apk: Failure [INSTALL_FAILED_OLDER_SDK]\n' },
    ]);
    pickFile.mockImplementationOnce(async () => '/tmp/app.apk');
    await installApk(d, ['A', 'B']);
    expect(d.errors).toEqual(['安装完成: 1/2 成功\nB: adb: failed to install /tmp/app.apk: Failure [INSTALL_FAILED_OLDER_SDK]']);
  });

  it('the folder picker passes a chosen folder on, ignores a cancel and shows a failure', async () => {
    const pickFolder = vi.fn(async () => '/opt/scrcpy' as string | null);
    const d = deps(fakeApi({ pickFolder }));
    await pickScrcpyDir(d);
    expect(pickFolder).toHaveBeenCalledWith('选择 scrcpy 目录');
    expect(d.onPickDir).toHaveBeenCalledWith('/opt/scrcpy');
    pickFolder.mockImplementationOnce(async () => null);
    await pickScrcpyDir(d);
    pickFolder.mockImplementationOnce(() => Promise.reject('后端不可用'));
    await pickScrcpyDir(d);
    expect(d.onPickDir).toHaveBeenCalledTimes(1);
    expect(d.flashes).toEqual(['后端不可用']);
  });

  it('reconnect-offline and adb restart report and refresh; failures only report', async () => {
    const d = deps(fakeApi({ adbReconnectOffline: vi.fn(async () => null) }));
    await reconnectOffline(d);
    await restartAdb(d);
    expect(d.flashes).toEqual(['已重连离线设备', 'adb 已重启']);
    expect(d.onRefresh).toHaveBeenCalledTimes(2);
    const f = deps(fakeApi({ adbKillServer: vi.fn(() => Promise.reject('no adb')) }));
    await restartAdb(f);
    expect([f.flashes, (f.onRefresh as ReturnType<typeof vi.fn>).mock.calls.length]).toEqual([['no adb'], 0]);
  });

  it('opening the folder swallows its failure', async () => {
    const d = deps(fakeApi({ openDir: vi.fn(() => Promise.reject('no handler')) }));
    openDir(d);
    await Promise.resolve();
    expect(d.flashes).toEqual([]);
  });
});
