import { vi } from 'vitest';
import type { Api } from '../bridge/api';
import type { Device, Session } from '../bridge/contract';

export const dev = (serial: string, state = 'device', model = ''): Device => ({
  serial, state, model, product: '', device: '', transport_id: '1', is_tcpip: serial.includes(':'),
});

export const sess = (id: number, running = true, title = 't'): Session => ({
  id, serial: 's', title, args: [], pid: 1, running,
});

/** An Api whose every entry is a mock; tests override the entries they care about. */
export function fakeApi(over: Partial<Record<keyof Api, unknown>> = {}): Api {
  const base: Record<string, unknown> = {
    getPaths: vi.fn(async () => ({ dir: '/opt/scrcpy', scrcpy: '/opt/scrcpy/scrcpy', adb: '/opt/scrcpy/adb', version: null })),
    setDir: vi.fn(async (dir: string) => ({ dir, scrcpy: null, adb: null, version: null })),
    listDevices: vi.fn(async () => [dev('A'), dev('B')]),
    deviceInfo: vi.fn(async () => null),
    listSessions: vi.fn(async () => []),
    launch: vi.fn(async (serial: string, args: string[], title: string) => ({ id: 1, serial, title, args, pid: 2, running: true })),
    selftestEnabled: vi.fn(async () => false),
    reportReady: vi.fn(async () => ''),
    onLog: vi.fn(async () => () => undefined),
    onExit: vi.fn(async () => () => undefined),
    onDevicesChanged: vi.fn(async () => () => undefined),
    onBatchProgress: vi.fn(async () => () => undefined),
    trackDevices: vi.fn(async () => true),
    adbServers: vi.fn(async () => []),
    onFileDrag: vi.fn(async () => () => undefined),
    onFilesDropped: vi.fn(async () => () => undefined),
    onCloseRequested: vi.fn(async () => () => undefined),
  };
  const handler: ProxyHandler<Record<string, unknown>> = {
    get: (t, k: string) => (k in over ? over[k as keyof Api] : (t[k] ??= vi.fn(async () => null))),
  };
  return new Proxy(base, handler) as unknown as Api;
}
