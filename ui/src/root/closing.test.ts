import { describe, expect, it, vi } from 'vitest';
import type { Api } from '../bridge/api';
import { dev, fakeApi, sess } from '../testing/fakeApi';
import { settle, startedRoots } from '../testing/startedRoots';

const started = startedRoots();

// A started root whose window can be asked to close (`close()`); `told`
// lists what the page answered the window, in order.
async function closable(over: Partial<Record<keyof Api, unknown>> = {}) {
  let close!: () => void;
  const told: string[] = [];
  const api = fakeApi({
    listSessions: vi.fn(async () => [sess(1), sess(2, true, 'rec'), sess(3, false)]),
    stopSession: vi.fn(async () => null),
    shellClose: vi.fn(async (answer: string) => void told.push(answer)),
    onCloseRequested: vi.fn(async (h: () => void) => ((close = h), () => undefined)),
    ...over,
  });
  const root = started(api);
  await settle();
  return { root, api, told, close: async () => (close(), await settle()) };
}

describe('closing the window with sessions running', () => {
  it('says it is asking at once, and Escape-or-cancel keeps the window', async () => {
    const { root, told, close } = await closable();
    await close();
    expect(told).toEqual(['asking']);
    expect(root.store.get().closing).toBe(true);
    await root.ops.onCloseAnswer('cancel', true);
    expect(told).toEqual(['asking', 'cancel']);
    // Cancel is never remembered.
    expect([root.store.get().closing, root.store.get().closeChoice]).toEqual([false, 'ask']);
  });

  it.each([
    ['keep', [], ['asking', 'close']],
    ['stop', [1, 2], ['asking', 'close']],
  ] as const)('answered %s: stops %j, then closes', async (answer, stopped, said) => {
    const { root, api, told, close } = await closable();
    await close();
    await root.ops.onCloseAnswer(answer, false);
    expect(vi.mocked(api.stopSession).mock.calls.map((c) => c[0])).toEqual(stopped);
    expect(told).toEqual(said);
    expect(root.store.get().closeChoice).toBe('ask');
  });

  it('a session that cannot be stopped keeps the window open and says which', async () => {
    const stopSession = vi.fn(async (id: number) => (id === 2 ? Promise.reject('会话不存在') : null));
    const { root, told, close } = await closable({ stopSession });
    await close();
    await root.ops.onCloseAnswer('stop', false);
    expect(told).toEqual(['asking', 'cancel']);
    expect(root.store.get().toast?.text).toBe('无法停止所有会话，窗口未关闭:\n#2 rec: 会话不存在');
    expect(root.store.get().sessions.map((x) => x.running)).toEqual([false, true, false]);
  });

  it('a remembered choice answers the next close without the question, and can be changed back', async () => {
    const { root, api, told, close } = await closable();
    await close();
    await root.ops.onCloseAnswer('stop', true);
    expect(localStorage.getItem('kx.closeChoice')).toBe('stop');
    told.length = 0;
    vi.mocked(api.stopSession).mockClear();
    // The next poll finds them running (as the fake backend never stops them).
    await vi.advanceTimersByTimeAsync(2000);
    await close();
    expect(root.store.get().closing).toBe(false);
    expect(told).toEqual(['asking', 'close']);
    expect(api.stopSession).toHaveBeenCalledTimes(2);

    root.ops.onCloseChoice('ask');
    told.length = 0;
    await close();
    expect([root.store.get().closing, told]).toEqual([true, ['asking']]);
  });

  it('the stored choice comes back with the page; anything else stored means ask', async () => {
    localStorage.setItem('kx.closeChoice', 'keep');
    expect((await closable()).root.store.get().closeChoice).toBe('keep');
    localStorage.setItem('kx.closeChoice', '"keep"');
    expect((await closable()).root.store.get().closeChoice).toBe('ask');
  });

  it('asked again while the question is up, it says asking again and shows one question', async () => {
    const { root, told, close } = await closable();
    await close();
    await close();
    expect(told).toEqual(['asking', 'asking']);
    expect(root.store.get().closing).toBe(true);
  });
});

describe('a second session on one phone', () => {
  const phone = { ...sess(4, true, 'Pixel 7'), serial: 'A' };

  it.each([
    [false, []],
    [true, ['Pixel 7 (2)']],
  ])('asks first; answered %s launches %j', async (yes, titles) => {
    const launch = vi.fn(async (_: string, args: string[], title: string) => ({ ...phone, id: 5, title, args }));
    const api = fakeApi({
      launch,
      listSessions: vi.fn(async () => [phone]),
      deviceInfo: vi.fn(async () => ({ model: 'Pixel 7' })),
    });
    const root = started(api);
    await settle();
    const launched = root.ops.onLaunch();
    await settle();
    expect(root.store.get().question?.text).toContain('Pixel 7 已有会话在运行');
    root.ops.onAnswer(yes);
    await launched;
    expect(launch.mock.calls.map((c) => c[2])).toEqual(titles);
    expect(root.store.get().question).toBeNull();
  });

  it('a first session asks nothing and is titled with the model read for it', async () => {
    const launch = vi.fn(async (_: string, args: string[], title: string) => ({ ...phone, id: 5, title, args }));
    // The facts of the selected phone have not come yet: the launch asks for them.
    const deviceInfo = vi.fn((): Promise<unknown> => new Promise(() => undefined));
    const api = fakeApi({ launch, deviceInfo, listDevices: vi.fn(async () => [dev('A')]) });
    const root = started(api);
    await settle();
    deviceInfo.mockImplementation(async () => ({ model: 'Pixel 7' }));
    await root.ops.onLaunch();
    expect(root.store.get().question).toBeNull();
    expect(launch.mock.calls.map((c) => c[2])).toEqual(['Pixel 7']);
  });
});
