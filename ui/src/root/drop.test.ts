import { describe, expect, it, vi } from 'vitest';
import { baseName, dropTargets, handleDrop, routeDrop } from './drop';
import { dev, fakeApi } from '../testing/fakeApi';

describe('routing dropped files', () => {
  it('installs APKs by name in any case and copies everything else, in order', () => {
    expect(routeDrop(['/a/x.apk', '/a/photo.jpg', '/a/Y.APK', '/a/folder', '/a/apk', '/a/x.apk.txt'])).toEqual({
      apks: ['/a/x.apk', '/a/Y.APK'],
      others: ['/a/photo.jpg', '/a/folder', '/a/apk', '/a/x.apk.txt'],
    });
  });

  it.each([
    { s: { multiMode: true, multi: ['B', 'A'], selected: 'C' }, targets: ['B', 'A'] },
    { s: { multiMode: true, multi: [], selected: 'C' }, targets: ['C'] },
    { s: { multiMode: false, multi: ['B'], selected: 'C' }, targets: ['C'] },
    { s: { multiMode: false, multi: [], selected: null }, targets: [] },
  ])('goes to the ticked devices, else the selected one: $targets', ({ s, targets }) => {
    expect(dropTargets(s)).toEqual(targets);
  });

  it.each([
    ['/home/ana/照片 1.png', '照片 1.png'],
    ['/home/ana/folder/', 'folder'],
    ['C:\\Users\\ana\\app.apk', 'app.apk'],
  ])('names %s by its last part', (path, name) => expect(baseName(path)).toBe(name));
});

describe('handling a drop', () => {
  const devices = [dev('A', 'device', 'Pixel 7'), dev('B', 'device', 'Galaxy')];
  const ticked = { multiMode: true, multi: ['A', 'B'], selected: null, devices };

  it('installs each APK and copies the rest on every target, naming each device’s outcome', async () => {
    const installApk = vi.fn(async (serials: string[]) => serials.map((serial) => ({ serial, ok: true, output: 'Success' })));
    const adbPush = vi.fn(async (serials: string[]) => [
      { serial: serials[0], ok: true, output: '2 files pushed' },
      { serial: serials[1], ok: false, output: 'adb: error: failed to copy\nRead-only file system', reason: 'adb: error: failed to copy' },
    ]);
    const flash = vi.fn();
    await handleDrop(fakeApi({ installApk, adbPush }), flash, ticked, {
      paths: ['/d/a.apk', '/d/notes.txt', '/d/pics'],
      refused: 1,
    });
    expect(installApk.mock.calls).toEqual([[['A', 'B'], '/d/a.apk']]);
    expect(adbPush.mock.calls).toEqual([[['A', 'B'], ['/d/notes.txt', '/d/pics']]]);
    expect(flash).toHaveBeenLastCalledWith(
      [
        '安装 a.apk: 2/2 成功',
        'Pixel 7: 成功',
        'Galaxy: 成功',
        '发送 2 项 到 /sdcard/Download/: 1/2 成功',
        'Pixel 7: 成功',
        'Galaxy: adb: error: failed to copy',
        '1 项不是本机上的文件，已忽略',
      ].join('\n'),
      { error: true },
    );
  });

  it.each([
    { what: 'no device chosen', s: { multiMode: false, multi: [], selected: null, devices }, refused: 0, text: '请先选择设备（多选模式下勾选设备），再拖入文件' },
    { what: 'nothing local', s: ticked, refused: 2, text: '2 项不是本机上的文件，已忽略', paths: [] },
  ])('runs nothing with $what', async ({ s, refused, text, paths }) => {
    const api = fakeApi();
    const flash = vi.fn();
    await handleDrop(api, flash, s, { paths: paths ?? ['/d/a.apk'], refused });
    expect(flash).toHaveBeenCalledWith(text, { error: true });
    expect(api.installApk).not.toHaveBeenCalled();
    expect(api.adbPush).not.toHaveBeenCalled();
  });

  it('sends a drop to each device through its own server', async () => {
    const far = { ...dev('A', 'device', 'Lab phone'), server: '10.0.0.5:5037' };
    const installApk = vi.fn(async (serials: string[]) => serials.map((serial) => ({ serial, ok: true, output: '' })));
    const adbPush = vi.fn(async (serials: string[]) => serials.map((serial) => ({ serial, ok: true, output: '' })));
    const flash = vi.fn();
    const s = { ...ticked, multi: ['10.0.0.5:5037 A', 'A'], devices: [...devices, far] };
    await handleDrop(fakeApi({ installApk, adbPush }), flash, s, { paths: ['/d/x.apk', '/d/n.txt'], refused: 0 });
    expect(installApk.mock.calls).toEqual([[['A', 'A'], '/d/x.apk', undefined, ['10.0.0.5:5037', '']]]);
    expect(adbPush.mock.calls).toEqual([[['A', 'A'], ['/d/n.txt'], undefined, ['10.0.0.5:5037', '']]]);
    expect(flash).toHaveBeenLastCalledWith(expect.stringContaining('Lab phone: 成功\nPixel 7: 成功'), { error: false });
  });

  it.each([
    [{ '--push-target': '/sdcard/Movies/' }, '/sdcard/Movies/', [['A'], ['/d/n.txt'], '/sdcard/Movies/', undefined]],
    [{ '--push-target': '  ' }, '/sdcard/Download/', [['A'], ['/d/n.txt']]],
    [{}, '/sdcard/Download/', [['A'], ['/d/n.txt']]],
  ])('copies to the folder named by --push-target (%j), else the download folder', async (values, folder, call) => {
    const flash = vi.fn();
    const adbPush = vi.fn(async (serials: string[]) => serials.map((serial) => ({ serial, ok: true, output: '', reason: '' })));
    await handleDrop(fakeApi({ adbPush }), flash, { ...ticked, multi: ['A'], values }, { paths: ['/d/n.txt'], refused: 0 });
    expect(adbPush.mock.calls).toEqual([call]);
    expect(flash).toHaveBeenLastCalledWith(`发送 n.txt 到 ${folder}: 1/1 成功\nPixel 7: 成功`, { error: false });
  });

  it('shows a call that fails as a whole', async () => {
    const flash = vi.fn();
    const adbPush = vi.fn(async () => Promise.reject('内部错误: x'));
    await handleDrop(fakeApi({ adbPush }), flash, { ...ticked, multi: ['A'] }, { paths: ['/d/n.txt'], refused: 0 });
    expect(flash).toHaveBeenLastCalledWith('发送 n.txt 到 /sdcard/Download/: 内部错误: x', { error: true });
  });
});
