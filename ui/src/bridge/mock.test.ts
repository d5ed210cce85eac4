import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from './api';
import { installMockIfRequested, MOCK_QUERY } from './mock';
import { setBackend } from './transport';

afterEach(() => setBackend(null));

describe('mock bridge', () => {
  it('is installed only when the address has the "mock" parameter, whatever its value', () => {
    expect(installMockIfRequested('?a=1')).toBe(false);
    expect(installMockIfRequested('')).toBe(false);
    expect(installMockIfRequested('?a=1&mock=0')).toBe(true);
    expect(typeof window.__mockEmit).toBe('function');
  });

  it('answers the canned data through the ordinary wrapper', async () => {
    installMockIfRequested('?mock');
    expect((await api.getPaths()).version?.startsWith('scrcpy 5.0.1 <')).toBe(true);
    expect((await api.listDevices()).map((d) => [d.serial, d.state])).toEqual([
      ['192.168.68.233:5555', 'device'], ['PA9X1234ABCD', 'device'], ['emulator-5554', 'unauthorized'],
    ]);
    // Every serial gets the one canned information entry.
    expect((await api.deviceInfo('PA9X1234ABCD')).model).toBe('2211133C');
    expect((await api.listSessions()).map((s) => [s.id, s.running])).toEqual([[1, true], [2, false]]);
    expect(MOCK_QUERY.split('\n')).toHaveLength(4);
    expect(await api.scrcpyQuery('x', '--list-apps')).toBe(MOCK_QUERY);
    expect(await api.adbBatch(['a', 'b'], ['shell'])).toEqual([
      { serial: 'a', ok: true, output: 'ok', reason: '' }, { serial: 'b', ok: true, output: 'ok', reason: '' },
    ]);
    expect(await api.installApk([], '/x.apk')).toEqual([]);
    expect(await api.selftestEnabled()).toBe(false);
    expect(await api.pickFolder('t')).toBeNull();
    // The wireless commands answer as a backend that judged adb's reply a success.
    expect([await api.adbConnect('1.2.3.4:5555'), await api.adbReconnect('10.0.0.2:5555')]).toEqual([
      'connected to 1.2.3.4:5555\n', 'connected to 10.0.0.2:5555\n',
    ]);
    expect((await api.adbVersion()).can_pair).toBe(true);
  });

  it('counts launches from 11 per page load and never changes the session list', async () => {
    installMockIfRequested('?mock');
    const first = await api.launch('S', ['--otg'], 'T');
    const second = await api.launch('S', [], 'T');
    expect(first).toEqual({
      id: 11, serial: 'S', title: 'T', args: ['--otg'], pid: 9999, running: true, adopted: false, background: false,
    });
    expect((await api.launch('S', ['--no-window'], 'T')).background).toBe(true);
    expect(second.id).toBe(12);
    expect(await api.listSessions()).toHaveLength(2);
    installMockIfRequested('?mock');
    expect((await api.launch('S', [], 'T')).id).toBe(11);
  });

  it('keeps the servers the page adds and removes, each once, for one page load', async () => {
    installMockIfRequested('?mock');
    expect(await api.adbServers()).toEqual([]);
    await api.addAdbServer('10.0.0.2:5037');
    await api.addAdbServer('10.0.0.3:5037');
    expect((await api.addAdbServer('10.0.0.2:5037')).map((s) => s.server)).toEqual(['10.0.0.2:5037', '10.0.0.3:5037']);
    expect((await api.removeAdbServer('10.0.0.2:5037')).map((s) => s.server)).toEqual(['10.0.0.3:5037']);
    expect((await api.adbServers()).map((s) => s.server)).toEqual(['10.0.0.3:5037']);
    installMockIfRequested('?mock');
    expect(await api.adbServers()).toEqual([]);
  });

  it('__mockEmit reaches the page subscribers of that event only', async () => {
    installMockIfRequested('?mock');
    const logs = vi.fn();
    const exits = vi.fn();
    const stop = await api.onLog(logs);
    await api.onExit(exits);
    window.__mockEmit!('scrcpy-log', { session_id: 1, stream: 'stdout', text: 'hi' });
    expect(logs).toHaveBeenCalledWith({ session_id: 1, stream: 'stdout', text: 'hi' });
    expect(exits).not.toHaveBeenCalled();
    stop();
    window.__mockEmit!('scrcpy-log', { session_id: 1, stream: 'stdout', text: 'again' });
    expect(logs).toHaveBeenCalledTimes(1);
  });
});
