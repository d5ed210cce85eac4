import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Api } from '../../bridge/api';
import {
  BATCH_ACTIONS, connect, forget, installApk, openDir, pair, pickScrcpyDir, reconnect, reconnectOffline,
  restartAdb, runBatch, toggleWireless, type SidebarDeps,
} from './actions';
import { versionText } from './versionText';
import { dev, fakeApi } from '../../testing/fakeApi';
import { t } from '../../i18n';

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
    expect(api.adbConnect).toHaveBeenCalledWith(addr, '');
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

  it('a blank answer reads 已连接', async () => {
    const d = deps(fakeApi({ adbConnect: vi.fn(async () => '  ') }));
    await connect(d, 'a:1');
    expect([d.flashes, d.recent]).toEqual([['已连接'], [['a:1']]]);
  });

  // The backend judges adb's reply; the page shows its error as it is.
  it.each([
    "连接失败\nfailed to connect to '10.0.0.9:5555': Connection refused",
    "连接失败\nbad port number '70000' in '10.0.0.9:70000'",
    '手机尚未允许这台电脑调试：请在手机上点“允许”，再连接一次\nfailed to authenticate to 10.0.0.9:5555',
  ])('a failed connect (%j) is shown, not remembered, and the list is read again', async (error) => {
    const d = deps(fakeApi({ adbConnect: vi.fn(() => Promise.reject(error)) }));
    await connect(d, '10.0.0.9');
    expect([d.errors, d.recent]).toEqual([[error], []]);
    // A phone that now asks the user to allow debugging shows up as such.
    expect(d.onRefresh).toHaveBeenCalled();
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
    expect(api.adbPair).toHaveBeenCalledWith('192.168.1.20:37011', '123456', '');
    expect(d.flashes).toEqual(['配对完成']);
    expect(d.onRefresh).not.toHaveBeenCalled();
  });

  it.each([['', '1'], ['a:1', ' ']])('stops silently with %j / %j', async (a, c) => {
    const d = deps(fakeApi());
    expect(await pair(d, a, c)).toBeNull();
    expect(d.flashes).toEqual([]);
  });

  it.each([
    '配对失败：配对码错误，或手机上的配对端口已变化\nFailed: Wrong password or connection was dropped.',
    '当前 adb 版本过旧，不支持无线配对（需要 adb 30 或更高版本）\nadb 29.0.6-debian',
  ])('a failed pairing (%j) is shown as an error and keeps pair mode', async (error) => {
    const d = deps(fakeApi({ adbPair: vi.fn(() => Promise.reject(error)) }));
    expect(await pair(d, 'a:1', '1')).toBeNull();
    expect(d.errors).toEqual([error]);
  });

  it('a reply saying it paired switches to connect mode', async () => {
    const d = deps(fakeApi({ adbPair: vi.fn(async () => 'Successfully paired to 10.0.0.9:37011 [guid=adb-X]\n') }));
    expect(await pair(d, '10.0.0.9:37011', '123456')).toBe('10.0.0.9:5555');
    expect(d.errors).toEqual([]);
  });
});

describe('card buttons', () => {
  it.each([undefined, '10.0.0.9:5037'])('a network device of server %j is disconnected through it and the list refreshed', async (server) => {
    const api = fakeApi();
    const d = deps(api);
    await toggleWireless(d, { ...dev('10.0.0.2:5555'), ...(server && { server }) });
    expect(api.adbDisconnect).toHaveBeenCalledWith('10.0.0.2:5555', server);
    expect(d.flashes).toEqual(['已断开 10.0.0.2:5555']);
    expect(d.onRefresh).toHaveBeenCalled();
  });

  it('a USB device is switched to TCP/IP with a notice first and no refresh', async () => {
    const api = fakeApi({ adbTcpip: vi.fn(async () => 'restarting in TCP mode port: 5555\n') });
    const d = deps(api);
    await toggleWireless(d, dev('USB1'));
    expect(api.adbTcpip).toHaveBeenCalledWith('USB1', undefined);
    expect(d.flashes).toEqual(['正在开启无线调试…', 'restarting in TCP mode port: 5555']);
    expect(d.onRefresh).not.toHaveBeenCalled();
  });

  it('reconnect asks the backend to drop and connect again, reports and refreshes, and leaves the recent list alone', async () => {
    const api = fakeApi();
    const d = deps(api);
    await reconnect(d, dev('adb-R58M-x1._adb-tls-connect._tcp'));
    expect(api.adbReconnect).toHaveBeenCalledWith('adb-R58M-x1._adb-tls-connect._tcp', undefined);
    expect(api.adbConnect).not.toHaveBeenCalled();
    expect([d.flashes, d.recent]).toEqual([['已重连'], []]);
    expect(d.onRefresh).toHaveBeenCalled();
  });

  it.each([
    ['reconnect', (d: SidebarDeps) => reconnect(d, dev('10.0.0.2:5555')), 'adbReconnect', "连接失败\nfailed to connect to '10.0.0.2:5555': Connection refused", true],
    ['disconnect', (d: SidebarDeps) => toggleWireless(d, dev('10.0.0.2:5555')), 'adbDisconnect', "断开失败\nerror: no such device '10.0.0.2:5555'", false],
    ['tcpip', (d: SidebarDeps) => toggleWireless(d, dev('USB1')), 'adbTcpip', '开启无线调试失败\nerror: device offline', false],
  ] as const)('a failed %s shows the backend error', async (_, act, entry, error, refreshes) => {
    const d = deps(fakeApi({ [entry]: vi.fn(() => Promise.reject(error)) }));
    await act(d);
    expect(d.errors).toEqual([error]);
    expect(d.flashes.at(-1)).toBe(error);
    expect((d.onRefresh as ReturnType<typeof vi.fn>).mock.calls.length > 0).toBe(refreshes);
  });
});

describe('batch and maintenance', () => {
  it.each(BATCH_ACTIONS.map((a) => [a.text, a]))('%s sends its adb arguments and tallies', async (_, action) => {
    const adbBatch = vi.fn(async (serials: string[]) => serials.map((serial) => ({ serial, ok: true, output: '' })));
    const d = deps(fakeApi({ adbBatch }));
    await runBatch(d, ['A', 'B', 'C'], action);
    expect(adbBatch).toHaveBeenCalledWith(['A', 'B', 'C'], action.args);
    expect([d.flashes, d.errors]).toEqual([[`${t(action.label)}: 3/3 成功`], []]);
  });

  it('a batch that is not all-success names each failed device (model, else serial) and why', async () => {
    const adbBatch = vi.fn(async () => [
      { serial: 'A', ok: true, output: '' },
      {
        serial: 'B', ok: false, reason: 'error: device unauthorized.',
        output: "error: device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nOtherwise check for a confirmation dialog on your device.",
      },
      { serial: 'C', ok: false, output: '', reason: '' },
    ]);
    const d = deps(fakeApi({ adbBatch }));
    await runBatch(d, ['A', 'B', 'C'], BATCH_ACTIONS[0], [dev('B', 'offline', 'Pixel 8'), dev('C')]);
    // The reason is the line the backend chose, not adb's last line of advice.
    expect(d.errors).toEqual(['唤醒: 1/3 成功\nPixel 8: error: device unauthorized.\nC: 失败']);
  });

  it('sends each ticked device through its own server and names each outcome, the same serial twice included', async () => {
    const far = { ...dev('R', 'device', 'Lab phone'), server: '10.0.0.5:5037' };
    const adbBatch = vi.fn(async (serials: string[]) => [
      { serial: serials[0], ok: false, output: '', reason: 'error: device offline' },
      { serial: serials[1], ok: false, output: '', reason: 'error: closed' },
    ]);
    const d = deps(fakeApi({ adbBatch }));
    await runBatch(d, ['10.0.0.5:5037 R', 'R'], BATCH_ACTIONS[0], [dev('R', 'device', 'Desk phone'), far], 'job-1');
    expect(adbBatch).toHaveBeenCalledWith(['R', 'R'], BATCH_ACTIONS[0].args, 'job-1', ['10.0.0.5:5037', '']);
    expect(d.errors).toEqual(['唤醒: 0/2 成功\nLab phone: error: device offline\nDesk phone: error: closed']);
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

  it('reconnect-offline reports and refreshes; a failure only reports', async () => {
    const d = deps(fakeApi({ adbReconnectOffline: vi.fn(async () => null) }));
    await reconnectOffline(d);
    expect(d.flashes).toEqual(['已重连离线设备']);
    expect(d.onRefresh).toHaveBeenCalledTimes(1);
    const f = deps(fakeApi({ adbReconnectOffline: vi.fn(() => Promise.reject('重连离线设备失败\n* failed to start daemon')) }));
    await reconnectOffline(f);
    expect([f.errors, (f.onRefresh as ReturnType<typeof vi.fn>).mock.calls.length]).toEqual([['重连离线设备失败\n* failed to start daemon'], 0]);
  });

  it('adb restart asks first, then says which network devices came back', async () => {
    const adbKillServer = vi.fn(async () => '\n* daemon started successfully\n已重连 10.0.0.2:5555\n未能重连 10.0.0.3:5555：failed to connect');
    const questions: string[] = [];
    const answers = [false, true];
    const d = deps(fakeApi({ adbKillServer }));
    d.confirm = async (q) => {
      questions.push(q);
      return answers.shift() ?? false;
    };
    await restartAdb(d);
    expect(adbKillServer).not.toHaveBeenCalled();
    expect(d.flashes).toEqual([]);
    await restartAdb(d);
    expect(questions).toEqual([t('connect.restartQuestion'), t('connect.restartQuestion')]);
    expect(t('connect.restartQuestion')).toContain('断开所有无线设备');
    // A device that did not come back keeps the notice up as an error.
    expect(d.errors).toEqual(['adb 已重启\n* daemon started successfully\n已重连 10.0.0.2:5555\n未能重连 10.0.0.3:5555：failed to connect']);
    expect(d.onRefresh).toHaveBeenCalledTimes(1);

    const f = deps(fakeApi({ adbKillServer: vi.fn(() => Promise.reject('启动 adb 服务失败\n* failed to start daemon')) }));
    f.confirm = async () => true;
    await restartAdb(f);
    expect(f.errors).toEqual(['启动 adb 服务失败\n* failed to start daemon']);
  });

  it('opening the folder swallows its failure', async () => {
    const d = deps(fakeApi({ openDir: vi.fn(() => Promise.reject('no handler')) }));
    openDir(d);
    await Promise.resolve();
    expect(d.flashes).toEqual([]);
  });
});
