import { describe, expect, it, vi } from 'vitest';
import type { Api } from '../bridge/api';
import type { Device, DeviceInfo, ExitNotice, LogLine } from '../bridge/contract';
import { derive } from './state';
import { dev, fakeApi, sess } from '../testing/fakeApi';
import { settle, startedRoots } from '../testing/startedRoots';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const started = startedRoots();

// A device_info that answers only when the test resolves the serial's answer:
// `answers` holds the quick facts' answers, `batteries` the battery's.
function heldDeviceInfo() {
  const answers = new Map<string, ReturnType<typeof deferred<DeviceInfo>>>();
  const batteries = new Map<string, ReturnType<typeof deferred<DeviceInfo>>>();
  const deviceInfo = vi.fn((serial: string, part?: string) => {
    const d = deferred<DeviceInfo>();
    (part === 'slow' ? batteries : answers).set(serial, d);
    return d.promise;
  });
  return { answers, batteries, deviceInfo };
}

describe('start-up', () => {
  it('with a known folder lists devices, selects the first ready one and loads its information', async () => {
    const info = { model: 'M' } as DeviceInfo;
    const api = fakeApi({
      listDevices: vi.fn(async () => [dev('X', 'offline'), dev('Y')]),
      deviceInfo: vi.fn(async () => info),
    });
    const root = started(api);
    await settle();
    const s = root.store.get();
    expect([s.selected, s.info, s.activePreset, s.activeGroup]).toEqual(['Y', { ...info, battery: null }, 'default', 'connect']);
    expect(api.deviceInfo).toHaveBeenCalledWith('Y', 'quick', undefined);
    expect(api.deviceInfo).toHaveBeenCalledWith('Y', 'slow', undefined);
    expect(api.selftestEnabled).toHaveBeenCalled();
    expect(api.listSessions).toHaveBeenCalledTimes(1);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });

  it('without a folder tells the user and lists nothing', async () => {
    const api = fakeApi({ getPaths: vi.fn(async () => ({ dir: null, scrcpy: null, adb: null, version: null })) });
    const root = started(api);
    await settle();
    expect(root.store.get().toast?.text).toBe('未自动找到 scrcpy，请在左下角指定目录');
    expect(api.listDevices).not.toHaveBeenCalled();
    expect(api.selftestEnabled).toHaveBeenCalled();
  });

  it('shows a failed path query and still asks for self-test', async () => {
    const api = fakeApi({ getPaths: vi.fn(() => Promise.reject('boom')) });
    const root = started(api);
    await settle();
    expect(root.store.get().toast?.text).toBe('boom');
    expect(api.selftestEnabled).toHaveBeenCalled();
  });

  it('restores values, rewrites unreadable ones at once, and applies the stored theme', async () => {
    localStorage.setItem('kx.values', 'not json');
    localStorage.setItem('kx.theme', 'dark');
    const api = fakeApi();
    const root = started(api);
    expect(api.shellTheme).toHaveBeenLastCalledWith(true);
    expect(localStorage.getItem('kx.values')).toBe('{}');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    root.ops.onToggleTheme();
    expect([document.documentElement.getAttribute('data-theme'), localStorage.getItem('kx.theme')]).toEqual(['light', 'light']);
    // The window hears of every change, for its own first frame and drop-downs.
    expect(api.shellTheme).toHaveBeenLastCalledWith(false);
    root.ops.onChange('--otg', true);
    expect(localStorage.getItem('kx.values')).toBe('{"--otg":true}');
  });
});

describe('device refresh and information', () => {
  it('a failed refresh keeps the list and selection and reports it', async () => {
    const listDevices = vi.fn(async () => [dev('A')]);
    const root = started(fakeApi({ listDevices }));
    await settle();
    listDevices.mockImplementationOnce(() => Promise.reject('adb gone'));
    await root.ops.onRefresh();
    const s = root.store.get();
    expect([s.devices.length, s.selected, s.busy, s.toast?.text]).toEqual([1, 'A', false, '设备列表获取失败: adb gone']);
  });

  it('drops a device information answer that arrives after the selection moved on', async () => {
    const { answers, deviceInfo } = heldDeviceInfo();
    const root = started(fakeApi({ deviceInfo }));
    await settle(); // A is selected, its request is pending
    root.ops.onSelect('B');
    answers.get('B')!.resolve({ model: 'b' } as DeviceInfo);
    await settle();
    answers.get('A')!.resolve({ model: 'a' } as DeviceInfo);
    await settle();
    expect(root.store.get().info?.model).toBe('b');
  });

  it('shows the quick facts at once and the battery whenever it comes, for the device still selected', async () => {
    const { answers, batteries, deviceInfo } = heldDeviceInfo();
    const root = started(fakeApi({ deviceInfo }));
    await settle(); // A is selected
    // The battery first: it waits for the other facts rather than standing alone.
    batteries.get('A')!.resolve({ battery: '50%' } as DeviceInfo);
    await settle();
    expect(root.store.get().info).toBeNull();
    answers.get('A')!.resolve({ model: 'a', battery: null } as DeviceInfo);
    await settle();
    expect(root.store.get().info).toMatchObject({ model: 'a', battery: '50%' });

    root.ops.onSelect('B');
    await settle();
    answers.get('B')!.resolve({ model: 'b', battery: null } as DeviceInfo);
    await settle();
    expect(root.store.get().info).toMatchObject({ model: 'b', battery: null });
    batteries.get('B')!.resolve({ battery: '9%' } as DeviceInfo);
    await settle();
    expect(root.store.get().info).toMatchObject({ model: 'b', battery: '9%' });
    // A late battery of a device no longer selected changes nothing.
    root.ops.onSelect('A');
    await settle();
    batteries.get('B')!.resolve({ battery: '1%' } as DeviceInfo);
    answers.get('A')!.resolve({ model: 'a', battery: null } as DeviceInfo);
    await settle();
    expect(root.store.get().info).toMatchObject({ model: 'a', battery: null });
  });

  it('empties the information when its request fails', async () => {
    const deviceInfo = vi.fn(async (): Promise<DeviceInfo> => ({ model: 'a' }) as DeviceInfo);
    const root = started(fakeApi({ deviceInfo }));
    await settle();
    deviceInfo.mockImplementationOnce(() => Promise.reject('x'));
    root.ops.onSelect('B');
    await settle();
    expect(root.store.get().info).toBeNull();
  });

  it('switching folder refreshes and then confirms, replacing a refresh failure', async () => {
    const listDevices = vi.fn(async () => [dev('A')]);
    const root = started(fakeApi({ listDevices }));
    await settle();
    listDevices.mockImplementationOnce(() => Promise.reject('no adb'));
    await root.ops.onPickDir('/new');
    expect(root.store.get().paths?.dir).toBe('/new');
    expect(root.store.get().toast?.text).toBe('已切换 scrcpy 目录');
  });

  it('a failed folder switch shows the error and keeps the paths', async () => {
    const root = started(fakeApi({ setDir: vi.fn(() => Promise.reject('该目录下没有 scrcpy')) }));
    await settle();
    await root.ops.onPickDir('/bad');
    expect([root.store.get().paths?.dir, root.store.get().toast?.text]).toEqual(['/opt/scrcpy', '该目录下没有 scrcpy']);
  });
});

describe('live device list', () => {
  // The api with its "devices-changed" handler caught, to send lists through.
  function tracked(over: Partial<Record<keyof Api, unknown>> = {}) {
    let send: (devices: Device[]) => void = () => undefined;
    const api = fakeApi({
      onDevicesChanged: vi.fn(async (handler: (devices: Device[]) => void) => {
        send = handler;
        return () => undefined;
      }),
      ...over,
    });
    return { api, send: (devices: Device[]) => send(devices) };
  }

  it('takes each list without refreshing, keeping the selection and ticks of devices that stay', async () => {
    const { api, send } = tracked();
    const root = started(api);
    await settle();
    expect(api.trackDevices).toHaveBeenCalledTimes(1);
    root.ops.onSelect('B');
    root.ops.onMultiChange(['A', 'B']);
    send([dev('B'), dev('C')]);
    let s = root.store.get();
    expect(s.devices.map((d) => [d.serial, d.state])).toEqual([['B', 'device'], ['C', 'device'], ['A', 'gone']]);
    // The device that left loses its tick: no batch goes to it.
    expect([s.selected, s.multi]).toEqual(['B', ['B']]);
    // A device that comes back is itself again; the only listing was the first.
    send([dev('A'), dev('B'), dev('C')]);
    s = root.store.get();
    expect(s.devices.map((d) => [d.serial, d.state])).toEqual([['A', 'device'], ['B', 'device'], ['C', 'device']]);
    expect(api.listDevices).toHaveBeenCalledTimes(1);
  });

  it('a selected device that leaves stays selected and shows as gone; a refresh drops it', async () => {
    const { api, send } = tracked();
    const root = started(api);
    await settle();
    send([dev('B')]);
    expect(root.store.get().selected).toBe('A');
    expect(derive(root.store.get()).notReady).toContain('已断开');
    await root.ops.onRefresh();
    expect(root.store.get().devices.map((d) => d.serial)).toEqual(['A', 'B']);
  });

  it('says nothing when the backend cannot follow the lists', async () => {
    const { api } = tracked({ trackDevices: vi.fn(() => Promise.reject('unknown command')) });
    const root = started(api);
    await settle();
    expect(root.store.get().toast).toBeNull();
    expect(root.store.get().devices.map((d) => d.serial)).toEqual(['A', 'B']);
  });

  it('tells the same serial on two servers apart: selection, ticks, facts, launch and screenshot', async () => {
    const here = dev('R');
    const there = { ...dev('R', 'device', 'Lab phone'), server: '10.0.0.5:5037' };
    const deviceInfo = vi.fn(async (_serial: string, part?: string, server?: string) =>
      part === 'slow' ? null : ({ model: server ? 'far' : 'near' } as DeviceInfo),
    );
    const takeScreenshot = vi.fn(async () => '/shots/R.png');
    const launch = vi.fn(async (serial: string, args: string[], title: string, server?: string) => ({
      id: 1, serial, title, args, pid: 2, running: true, ...(server && { server }),
    }));
    const { api, send } = tracked({ listDevices: vi.fn(async () => [here, there]), deviceInfo, takeScreenshot, launch });
    const root = started(api);
    await settle();
    expect(root.store.get().selected).toBe('R');
    root.ops.onSelect('10.0.0.5:5037 R');
    await settle();
    expect(deviceInfo).toHaveBeenLastCalledWith('R', 'slow', '10.0.0.5:5037');
    let s = root.store.get();
    expect([s.info?.model, s.models]).toEqual(['far', { R: 'near', '10.0.0.5:5037 R': 'far' }]);
    expect([derive(s).serial, derive(s).server]).toEqual(['R', '10.0.0.5:5037']);

    // One tick is one device; the other server's R leaving drops only its own.
    root.ops.onMultiChange(['10.0.0.5:5037 R']);
    send([here]);
    s = root.store.get();
    expect(s.multi).toEqual([]);
    expect(s.devices.map((d) => [d.server ?? '', d.state])).toEqual([['', 'device'], ['10.0.0.5:5037', 'gone']]);
    send([here, there]);
    root.ops.onSelect('10.0.0.5:5037 R');

    await root.ops.onLaunch();
    expect(launch).toHaveBeenLastCalledWith('R', expect.any(Array), expect.any(String), '10.0.0.5:5037');
    await root.ops.onScreenshot();
    expect(takeScreenshot).toHaveBeenLastCalledWith('R', '', '10.0.0.5:5037');
    // The session on the other server's R is not one on this R: no question is asked.
    root.ops.onSelect('R');
    await root.ops.onLaunch();
    expect(launch).toHaveBeenLastCalledWith('R', expect.any(Array), expect.any(String), undefined);
    expect(root.store.get().sessions.map((x) => x.server ?? '')).toEqual(['10.0.0.5:5037', '']);
  });

  it('asks no facts of a device that is not ready, and reads them when it is ready again', async () => {
    const deviceInfo = vi.fn(async (_serial: string) => ({ model: 'a' }) as DeviceInfo);
    const { api, send } = tracked({ deviceInfo });
    const root = started(api);
    await settle();
    expect(root.store.get().selected).toBe('A');
    deviceInfo.mockClear();
    // adb is being restarted: the server does not answer for a moment.
    send([dev('A', 'unreachable'), dev('B', 'unreachable')]);
    send([dev('A', 'offline'), dev('B')]);
    await settle();
    expect(deviceInfo).not.toHaveBeenCalled();
    send([dev('A'), dev('B')]);
    await settle();
    expect(deviceInfo.mock.calls.map((c) => c[0])).toEqual(['A', 'A']);
  });

  it('asks for the facts of a remote device from its own server', async () => {
    const deviceInfo = vi.fn(async () => null);
    const { api } = tracked({
      listDevices: vi.fn(async () => [{ ...dev('R'), server: '10.0.0.5:5037' }]),
      deviceInfo,
    });
    started(api);
    await settle();
    expect(deviceInfo).toHaveBeenCalledWith('R', 'quick', '10.0.0.5:5037');
    expect(deviceInfo).toHaveBeenCalledWith('R', 'slow', '10.0.0.5:5037');
  });
});

describe('notifications', () => {
  it('a second text replaces the first at once and is hidden 2,400 ms after it was shown', async () => {
    const root = started(fakeApi());
    await settle();
    root.ops.flash('one');
    vi.advanceTimersByTime(1000);
    root.ops.flash('two');
    expect(root.store.get().toast?.text).toBe('two');
    vi.advanceTimersByTime(2399);
    expect(root.store.get().toast?.text).toBe('two');
    vi.advanceTimersByTime(1);
    expect(root.store.get().toast).toBeNull();
  });

  it('an empty text leaves the shown one alone', async () => {
    const root = started(fakeApi());
    root.ops.flash('one');
    root.ops.flash('');
    expect(root.store.get().toast?.text).toBe('one');
  });
});

describe('sessions', () => {
  it('polls every 2,000 ms and takes a poll only when it differs', async () => {
    const listSessions = vi.fn(async () => [sess(1, true, 'a')]);
    const root = started(fakeApi({ listSessions }));
    await settle();
    const first = root.store.get().sessions;
    expect(first.map((s) => s.title)).toEqual(['a']);
    listSessions.mockImplementation(async () => [sess(5, true, 'renamed')]);
    // A poll that changes nothing is no change at all: no new state, and no
    // listener (the whole page re-renders on every change) hears of it.
    const before = root.store.get();
    const heard = vi.fn();
    const unsubscribe = root.store.subscribe(heard);
    await vi.advanceTimersByTimeAsync(2000);
    unsubscribe();
    expect(root.store.get()).toBe(before);
    expect(heard).not.toHaveBeenCalled();
    listSessions.mockImplementation(async () => [sess(1, false)]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(root.store.get().sessions[0].running).toBe(false);
    expect(listSessions).toHaveBeenCalledTimes(3);
  });

  it('an exit notice ends the session and refreshes the devices', async () => {
    let exit!: (n: ExitNotice) => void;
    const api = fakeApi({
      listSessions: vi.fn(async () => [sess(1), sess(2)]),
      onExit: vi.fn(async (h: (n: ExitNotice) => void) => ((exit = h), () => undefined)),
    });
    const root = started(api);
    await settle();
    exit({ code: 0, session_id: 2, reason: 'exited', signal: null });
    expect(root.store.get().sessions.map((s) => s.running)).toEqual([true, false]);
    expect(api.listDevices).toHaveBeenCalledTimes(2);
  });

  it('log lines are appended in order and the buffer is cut at 1,202 lines', async () => {
    let log!: (l: LogLine) => void;
    const root = started(fakeApi({ onLog: vi.fn(async (h: (l: LogLine) => void) => ((log = h), () => undefined)) }));
    await settle();
    for (let i = 0; i < 1202; i++) log({ session_id: 1, stream: 'stdout', text: String(i) });
    await settle();
    const rows = root.log.rows();
    expect([rows.length, rows[0].line.text, rows[900].line.text]).toEqual([901, '301', '1201']);
    expect([rows[0].seq, rows[900].seq]).toEqual([302, 1202]);
  });

  it('launch uses the title rule, appends the session and reports it', async () => {
    const launch = vi.fn(async (serial: string, args: string[], title: string) => ({ id: 11, serial, title, args, pid: 9, running: true }));
    const root = started(fakeApi({ launch }));
    await settle();
    root.ops.onChange('--window-title', '我的 手机');
    await root.ops.onLaunch();
    expect(launch).toHaveBeenCalledWith('A', ['--window-title=我的 手机'], '我的 手机', undefined);
    const s = root.store.get();
    expect([s.sessions.at(-1)?.id, s.toast?.text, s.busy]).toEqual([11, '已启动会话 #11', false]);
  });

  it('a failed launch reports it and clears busy', async () => {
    const root = started(fakeApi({ launch: vi.fn(() => Promise.reject('未找到 scrcpy')) }));
    await settle();
    await root.ops.onLaunch();
    expect([root.store.get().toast?.text, root.store.get().busy]).toEqual(['启动失败: 未找到 scrcpy', false]);
  });

  it('launch without a selection only asks for one', async () => {
    const api = fakeApi({ listDevices: vi.fn(async () => []) });
    const root = started(api);
    await settle();
    await root.ops.onLaunch();
    expect(root.store.get().toast?.text).toBe('请先选择一个设备');
    expect(api.launch).not.toHaveBeenCalled();
  });

  it('batch launch tries every candidate in order, then a tally that counts the skipped and names the failed', async () => {
    const flashes: string[] = [];
    const launch = vi.fn(async (serial: string, args: string[], title: string) => {
      if (serial === 'B') throw 'busy device';
      return { id: serial.charCodeAt(0), serial, title, args, pid: 1, running: true };
    });
    const api = fakeApi({
      launch,
      listDevices: vi.fn(async () => [dev('A', 'device', 'Alpha'), dev('B'), dev('C'), dev('D', 'offline')]),
    });
    const root = started(api);
    await settle();
    root.store.subscribe((n, p) => n.toast !== p.toast && n.toast && flashes.push(n.toast.text));
    root.ops.onToggleMulti();
    root.ops.onMultiChange(['C', 'D', 'B', 'A']);
    await root.ops.onLaunchMulti();
    expect(launch.mock.calls.map((c) => [c[0], c[2]])).toEqual([['C', 'C'], ['B', 'B'], ['A', 'Alpha']]);
    expect(flashes).toEqual([
      'B 启动失败: busy device',
      '批量启动 2/3 台（跳过 1 台未授权或离线的设备）\nB 启动失败: busy device',
    ]);
    expect(root.store.get().toast?.error).toBe(true);
    expect(root.store.get().sessions.map((s) => s.serial)).toEqual(['C', 'A']);
  });

  it('batch launch with no ready candidate asks for ticks and leaves busy alone', async () => {
    const root = started(fakeApi({ listDevices: vi.fn(async () => [dev('A', 'offline')]) }));
    await settle();
    const busy = vi.fn();
    root.store.subscribe((n, p) => n.busy !== p.busy && busy());
    root.ops.onMultiChange(['A']);
    await root.ops.onLaunchMulti();
    expect([root.store.get().toast?.text, busy.mock.calls.length]).toEqual([
      '请先勾选要批量启动的设备（跳过 1 台未授权或离线的设备）',
      0,
    ]);
  });

  it('stop marks the session ended; a failed stop changes nothing', async () => {
    const stopSession = vi.fn(async () => null);
    const root = started(fakeApi({ stopSession, listSessions: vi.fn(async () => [sess(1), sess(2)]) }));
    await settle();
    await root.ops.onStop(1);
    stopSession.mockImplementationOnce(() => Promise.reject('会话不存在'));
    await root.ops.onStop(2);
    const s = root.store.get();
    expect([s.sessions.map((x) => x.running), s.toast?.text]).toEqual([[false, true], '会话不存在']);
  });

  it('screenshot names the whole path, stays, and offers to open its folder', async () => {
    const openDir = vi.fn(async () => null);
    const root = started(fakeApi({ openDir, takeScreenshot: vi.fn(async () => '/home/u/Pictures/Kestrix/A_1.png') }));
    await settle();
    await root.ops.onScreenshot();
    const toast = root.store.get().toast;
    expect(toast?.text).toBe('截图已保存: /home/u/Pictures/Kestrix/A_1.png');
    vi.advanceTimersByTime(10_000);
    expect(root.store.get().toast).toBe(toast);
    toast?.action?.run();
    expect(openDir).toHaveBeenCalledWith('/home/u/Pictures/Kestrix');
  });
});

describe('options and modes', () => {
  it('a manual change drops the preset mark, clearing does not, an unknown preset does nothing', async () => {
    const root = started(fakeApi());
    root.ops.onPreset('smooth');
    root.ops.onPreset('nope');
    expect(root.store.get().activePreset).toBe('smooth');
    root.ops.onClearValues();
    expect([root.store.get().values, root.store.get().activePreset]).toEqual([{}, 'smooth']);
    root.ops.onChange('--otg', false);
    expect(root.store.get().activePreset).toBe('');
  });

  it.each<[string, Record<string, unknown>, string]>([
    ['nothing saved marks the standard preset', {}, 'default'],
    ['exactly a preset marks it', { '-m, --max-size': '1280', '-b, --video-bit-rate': '4M', '--max-fps': '60', '--video-buffer': '0', '--audio-buffer': '30' }, 'smooth'],
    ['a preset plus one more marks none', { '-n, --no-control': true, '-S, --turn-screen-off': false, '--otg': true }, ''],
    ['a preset with one value changed marks none', { '-n, --no-control': true, '-S, --turn-screen-off': true }, ''],
    ['the recording preset with a file name Kestrix made', { '--no-window': true, '-b, --video-bit-rate': '16M', '-r, --record': '/v/Kestrix-A-20260101-010101.mp4', '--record-format': 'mp4' }, 'record'],
    ['the recording preset with a file the user named', { '--no-window': true, '-b, --video-bit-rate': '16M', '-r, --record': '/v/mine.mp4', '--record-format': 'mp4' }, ''],
  ])('after a restart: %s', async (_, saved, mark) => {
    localStorage.setItem('kx.values', JSON.stringify(saved));
    const root = started(fakeApi());
    await settle();
    expect(root.store.get().activePreset).toBe(mark);
  });

  it('the recording preset records into the videos folder under the selected phone, and leaves out what the found scrcpy lacks', async () => {
    const root = started(fakeApi({
      getPaths: vi.fn(async () => ({ dir: '/s', scrcpy: '/s/scrcpy', adb: '/s/adb', version: 'scrcpy 2.0 <x>', videos: '/home/u/Videos' })),
      listDevices: vi.fn(async () => [dev('192.168.1.5:5555')]),
    }));
    await settle();
    root.ops.onPreset('record');
    const argv = derive(root.store.get()).argv;
    expect(argv.find((a) => a.startsWith('--record='))).toMatch(/^--record=\/home\/u\/Videos\/Kestrix-192\.168\.1\.5_5555-\d{8}-\d{6}\.mp4$/);
    // 2.0 has no --no-window (2.5): the preset leaves it out and says so.
    expect(argv).not.toContain('--no-window');
    expect(root.store.get().toast?.text).toBe('此 scrcpy 不支持，预设已略去: --no-window（需要 scrcpy ≥ 2.5）');
  });

  it('refuses to launch a command scrcpy would refuse, with the reason, and starts nothing', async () => {
    const api = fakeApi();
    const root = started(api);
    await settle();
    root.ops.onChange('-n, --no-control', true);
    root.ops.onChange('-S, --turn-screen-off', true);
    root.ops.onChange('--window-x', 'abc');
    await root.ops.onLaunch();
    root.store.set({ multi: ['A', 'B'] });
    await root.ops.onLaunchMulti();
    expect(api.launch).not.toHaveBeenCalled();
    const toast = root.store.get().toast;
    expect(toast?.error).toBe(true);
    expect(toast?.text).toBe('无法启动，scrcpy 会拒绝这些参数:\n--window-x: 需要整数（-32767 到 32767）\n禁用控制（--no-control）时不能熄屏');
  });

  it('gives each launch of a batch its own record file, and keeps a file the user named', async () => {
    const launch = vi.fn(async (serial: string, args: string[], title: string) => ({ id: 1, serial, title, args, pid: 2, running: true }));
    const root = started(fakeApi({ launch }));
    await settle();
    root.ops.onChange('-r, --record', '/v/Kestrix-OLD-20250101-000000.mp4');
    root.store.set({ multi: ['A', 'B'] });
    await root.ops.onLaunchMulti();
    const files = launch.mock.calls.map((c) => c[1].find((a: string) => a.startsWith('--record=')));
    expect(files[0]).toMatch(/^--record=\/v\/Kestrix-A-\d{8}-\d{6}\.mp4$/);
    expect(files[1]).toMatch(/^--record=\/v\/Kestrix-B-\d{8}-\d{6}\.mp4$/);
    root.ops.onChange('-r, --record', '/v/mine.mp4');
    // A runs a session of the batch already: the launch asks first.
    const single = root.ops.onLaunch();
    await settle();
    root.ops.onAnswer(true);
    await single;
    expect(launch.mock.calls.at(-1)?.[1]).toEqual(['--record=/v/mine.mp4']);
    // Two phones writing the one file the user named would keep one recording.
    launch.mockClear();
    await root.ops.onLaunchMulti();
    expect(launch).not.toHaveBeenCalled();
    expect(root.store.get().question).toBeNull();
    expect(root.store.get().toast?.text).toMatch(/^无法批量启动: 多台设备会写入同一个录制文件/);
  });

  it('leaving multi-select unticks everything; entering starts empty', () => {
    const root = started(fakeApi());
    root.ops.onToggleMulti();
    root.ops.onMultiChange(['A']);
    root.ops.onToggleMulti();
    root.ops.onToggleMulti();
    expect([root.store.get().multiMode, root.store.get().multi]).toEqual([true, []]);
  });
});

describe('errors stay readable', () => {
  it('an error stays until dismissed; a confirmation after it keeps the 2.4 s rule', async () => {
    const root = started(fakeApi({ launch: vi.fn(() => Promise.reject('line one\nline two')) }));
    await settle();
    await root.ops.onLaunch();
    expect(root.store.get().toast).toEqual({ text: '启动失败: line one\nline two', error: true });
    vi.advanceTimersByTime(60_000);
    expect(root.store.get().toast?.text).toBe('启动失败: line one\nline two');
    root.ops.onDismissToast();
    expect(root.store.get().toast).toBeNull();
    root.ops.flash('ok');
    vi.advanceTimersByTime(2400);
    expect(root.store.get().toast).toBeNull();
  });

  it('an error replacing a confirmation is not hidden by the confirmation timer', async () => {
    const root = started(fakeApi());
    await settle();
    root.ops.flash('ok');
    vi.advanceTimersByTime(1000);
    root.ops.flash('bad', { error: true });
    vi.advanceTimersByTime(5000);
    expect(root.store.get().toast?.text).toBe('bad');
  });
});

describe('session exits', () => {
  function withExit(sessions = [sess(1, true, 'Pixel'), sess(2, true, 'Mi')]) {
    let emit: (n: ExitNotice) => void = () => undefined;
    const api = fakeApi({
      listSessions: vi.fn(async () => sessions),
      onExit: vi.fn(async (h: (n: ExitNotice) => void) => {
        emit = h;
        return () => undefined;
      }),
    });
    const root = started(api);
    return { root, api, emit: (n: ExitNotice) => emit(n) };
  }

  it.each<[string, Omit<ExitNotice, 'session_id'>, Record<number, number>, string | null]>([
    ['an end of its own with a code keeps it and says so', { code: 139, reason: 'exited', signal: null }, { 1: 139 }, '会话 #1 Pixel 已退出 (代码 139)'],
    ['a clean end is a plain end', { code: 0, reason: 'exited', signal: null }, {}, null],
    ['a stop is not a crash, whatever its code', { code: 143, reason: 'stopped', signal: 15 }, {}, null],
    ['a stop on Windows (code 1) is not a crash either', { code: 1, reason: 'stopped', signal: null }, {}, null],
    ['a kill names its signal', { code: 137, reason: 'killed', signal: 9 }, { 1: 137 }, '会话 #1 Pixel 被信号 9 终止 (代码 137)'],
    ['an unhandled exception on Windows is a crash', { code: -1073741819, reason: 'killed', signal: null }, { 1: -1073741819 }, '会话 #1 Pixel 已退出 (代码 -1073741819)'],
  ])('%s', async (_name, end, codes, notice) => {
    const id = 1;
    const { root, api, emit } = withExit();
    await settle();
    root.ops.onDismissToast();
    emit({ session_id: id, ...end });
    const s = root.store.get();
    expect(s.sessions.find((x) => x.id === id)?.running).toBe(false);
    expect(s.exitCodes).toEqual(codes);
    expect(s.toast?.text ?? null).toBe(notice);
    if (notice) expect(s.toast?.error).toBe(true);
    await settle();
    expect(api.listDevices).toHaveBeenCalledTimes(2);
  });
});

describe('the notice of a session that exits at once', () => {
  it.each<[string, LogLine[], string]>([
    ['names scrcpy\'s own error line, not only the code',
      [{ session_id: 1, stream: 'stderr', text: 'ERROR: Could not find any ADB device' }, { session_id: 1, stream: 'stderr', text: 'at Server.main' }],
      '会话 #1 Pixel 已退出 (代码 1)\nERROR: Could not find any ADB device'],
    ['takes getopt\'s refusal of an unknown option',
      [{ session_id: 1, stream: 'stderr', text: "scrcpy: unrecognized option '--hwdec=auto'" }],
      "会话 #1 Pixel 已退出 (代码 1)\nscrcpy: unrecognized option '--hwdec=auto'"],
    ['falls back to the last standard-error line; ignores standard output and other sessions',
      [{ session_id: 1, stream: 'stderr', text: 'adb: device offline' }, { session_id: 1, stream: 'stdout', text: 'INFO: x' }, { session_id: 2, stream: 'stderr', text: 'ERROR: other' }],
      '会话 #1 Pixel 已退出 (代码 1)\nadb: device offline'],
    ['says only the code when scrcpy said nothing', [], '会话 #1 Pixel 已退出 (代码 1)'],
  ])('%s', async (_, lines, notice) => {
    let log: (l: LogLine) => void = () => undefined;
    let exit: (n: ExitNotice) => void = () => undefined;
    const root = started(fakeApi({
      listSessions: vi.fn(async () => [sess(1, true, 'Pixel'), sess(2, true, 'Mi')]),
      onLog: vi.fn(async (h: (l: LogLine) => void) => ((log = h), () => undefined)),
      onExit: vi.fn(async (h: (n: ExitNotice) => void) => ((exit = h), () => undefined)),
    }));
    await settle();
    lines.forEach((l) => log(l));
    exit({ session_id: 1, code: 1, reason: 'exited', signal: null });
    expect(root.store.get().toast?.text).toBe(notice);
  });
});

describe('device facts follow the selection', () => {
  it('clears at once on a new selection, and a late answer for the old device is dropped', async () => {
    const { answers, deviceInfo } = heldDeviceInfo();
    const root = started(fakeApi({ deviceInfo }));
    await settle();
    answers.get('A')!.resolve({ model: 'Alpha' } as DeviceInfo);
    await settle();
    expect(root.store.get().info?.model).toBe('Alpha');

    root.ops.onSelect('B');
    let v = derive(root.store.get());
    expect([v.selectedInfo, v.infoLoading]).toEqual([null, true]);

    root.ops.onSelect('A');
    root.ops.onSelect('B');
    answers.get('A')!.resolve({ model: 'late A' } as DeviceInfo);
    await settle();
    v = derive(root.store.get());
    expect([v.selectedInfo, v.infoLoading]).toEqual([null, true]);
    answers.get('B')!.resolve({ model: 'Beta' } as DeviceInfo);
    await settle();
    v = derive(root.store.get());
    expect([v.selectedInfo?.model, v.infoLoading]).toEqual(['Beta', false]);
  });

  it('a refresh keeps the shown facts of the same device while they reload', async () => {
    const root = started(fakeApi({ deviceInfo: vi.fn(async () => ({ model: 'Alpha' }) as DeviceInfo) }));
    await settle();
    await root.ops.onRefresh();
    const seen: Array<string | null> = [];
    root.store.subscribe((n) => seen.push(n.info?.model ?? null));
    await root.ops.onRefresh();
    await settle();
    expect(seen).not.toContain(null);
  });

  it('a failed read says why instead of loading for ever', async () => {
    const root = started(fakeApi({ deviceInfo: vi.fn(() => Promise.reject('adb 未在 20 秒内结束，已终止')) }));
    await settle();
    const v = derive(root.store.get());
    expect([v.selectedInfo, v.infoLoading, v.infoNote]).toEqual([null, false, '设备信息读取失败：adb 未在 20 秒内结束，已终止']);
  });

  it('the phone’s own model name is kept for its card once read', async () => {
    const root = started(fakeApi({ deviceInfo: vi.fn(async () => ({ model: 'SM-A536B' }) as DeviceInfo) }));
    await settle();
    expect(root.store.get().models).toEqual({ A: 'SM-A536B' });
  });

  it('a device that is not ready cannot be launched, and its facts area says what to do', async () => {
    const deviceInfo = vi.fn(async (_serial: string) => ({ model: 'b' }) as DeviceInfo);
    const root = started(fakeApi({ listDevices: vi.fn(async () => [dev('U', 'unauthorized'), dev('B')]), deviceInfo }));
    await settle();
    root.ops.onSelect('U');
    await settle();
    expect(deviceInfo.mock.calls.map((c) => c[0])).not.toContain('U');
    let v = derive(root.store.get());
    expect([v.canLaunch, v.infoLoading, v.infoNote]).toEqual([false, false, '请在手机上允许 USB 调试']);
    expect(v.notReady).toBe('设备未就绪（未授权）：请在手机上允许 USB 调试');
    root.ops.onSelect('B');
    v = derive(root.store.get());
    expect([v.canLaunch, v.notReady]).toEqual([true, null]);
  });
});
