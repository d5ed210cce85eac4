import { deliverEvents, setBackend, type Backend } from './transport';
import type { Device, DeviceInfo, MdnsDiscovery, Session, ToolPaths } from './records';

// Canned backend so the page runs in an ordinary browser: every command
// succeeds with fixed data, and events arrive only through __mockEmit.

export const MOCK_PATHS: ToolPaths = {
  dir: 'D:\\scrcpy',
  scrcpy: 'D:\\scrcpy\\scrcpy.exe',
  adb: 'D:\\scrcpy\\adb.exe',
  version: 'scrcpy 5.0.1 <https://example.com/scrcpy>',
  videos: 'D:\\Users\\me\\Videos',
};

export const MOCK_DEVICES: Device[] = [
  {
    serial: '192.168.68.233:5555', state: 'device', model: 'Xiaomi 2211133C',
    product: 'fuxi', device: 'fuxi', transport_id: '3', is_tcpip: true,
  },
  {
    serial: 'PA9X1234ABCD', state: 'device', model: 'Pixel 8 Pro',
    product: 'husky', device: 'husky', transport_id: '7', is_tcpip: false,
  },
  {
    serial: 'emulator-5554', state: 'unauthorized', model: '',
    product: '', device: '', transport_id: '11', is_tcpip: false,
  },
];

const INFO_SERIAL = '192.168.68.233:5555';
const MOCK_INFO: Record<string, DeviceInfo> = {
  [INFO_SERIAL]: {
    model: '2211133C', brand: 'Xiaomi', android: '16', sdk: '36', resolution: '1080x2400',
    density: '440', battery: '78%', ip: '192.168.68.233', abi: 'arm64-v8a',
  },
};

export const MOCK_SESSIONS: Session[] = [
  { id: 1, serial: '192.168.68.233:5555', title: 'Xiaomi 2211133C', args: ['--max-size=1280'], pid: 1234, running: true },
  { id: 2, serial: 'PA9X1234ABCD', title: 'Pixel 8 Pro', args: [], pid: 5678, running: false },
];

export const MOCK_QUERY =
  ` * Google Play 商店${' '.repeat(17)}com.android.vending\n` +
  ` * 微信${' '.repeat(28)}com.tencent.mm\n` +
  ` * 支付宝${' '.repeat(26)}com.eg.android.AlipayGphone\n`;

export const MOCK_NEARBY: MdnsDiscovery = {
  supported: true,
  services: [
    { name: 'adb-2211133C-Xq3PzA', service: '_adb-tls-connect._tcp', kind: 'connect', address: '192.168.68.233:41357' },
    { name: 'adb-PA9X1234ABCD-k2Jd8s', service: '_adb-tls-pairing._tcp', kind: 'pairing', address: '192.168.68.57:37011' },
  ],
};

export const MOCK_SHOT = 'D:\\scrcpy\\shots\\192.168.68.233_5555_1765000000.png';

// Deep copies, so a page that mutates an answer cannot change the canned data.
const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

function batch(args: Record<string, unknown>, output: string) {
  const serials = Array.isArray(args.serials) ? args.serials.map(String) : [];
  return serials.map((serial) => ({ serial, ok: true, output, reason: '' }));
}

/** The canned backend; `version` replaces the reported scrcpy version line (for trying older releases). */
export function createMockBackend(version?: string): Backend {
  let launches = 0;
  const paths = version === undefined ? MOCK_PATHS : { ...MOCK_PATHS, version };
  const answer = (cmd: string, args: Record<string, unknown>): unknown => {
    switch (cmd) {
      case 'get_paths':
      case 'set_dir':
        return copy(paths);
      case 'list_devices':
        return copy(MOCK_DEVICES);
      case 'track_devices':
        return true;
      case 'adb_servers':
      case 'add_adb_server':
      case 'remove_adb_server':
        return [];
      case 'device_info':
        return copy(MOCK_INFO[String(args.serial)] ?? MOCK_INFO[INFO_SERIAL]);
      case 'list_sessions':
        return copy(MOCK_SESSIONS);
      case 'launch_scrcpy':
        launches += 1;
        return {
          id: launches + 10,
          serial: String(args.serial ?? ''),
          title: String(args.title ?? ''),
          args: Array.isArray(args.args) ? args.args.map(String) : [],
          pid: 9999,
          running: true,
          adopted: false,
          background: Array.isArray(args.args) && args.args.includes('--no-window'),
        } satisfies Session;
      case 'scrcpy_query':
        return MOCK_QUERY;
      case 'take_screenshot':
        return MOCK_SHOT;
      case 'adb_batch':
        return batch(args, 'ok');
      case 'install_apk':
        return batch(args, 'Success');
      case 'adb_push':
        return batch(args, '1 file pushed, 0 skipped.');
      case 'cancel_batch':
        return 0;
      case 'adb_mdns_services':
        return copy(MOCK_NEARBY);
      case 'adb_version':
        return { version: '35.0.2-12147458', major: 35, can_pair: true };
      case 'adb_connect':
      case 'adb_reconnect':
        return `connected to ${String(args.addr ?? args.serial ?? '')}\n`;
      case 'selftest_enabled':
        return false;
      case 'report_ready':
        return '';
      default:
        // Everything else, the shell's pickers included, answers null:
        // a picker thus behaves as if the user cancelled.
        return null;
    }
  };
  return {
    invoke: (cmd, args) => {
      calls.push({ cmd, args: copy(args) });
      return Promise.resolve(answer(cmd, args));
    },
    subscribe: () => Promise.resolve(),
  };
}

/** Every call the page made to the mock, oldest first (browser tests read it). */
export const calls: { cmd: string; args: Record<string, unknown> }[] = [];

/** Feeds an event to the page's listeners, as the native shell would. */
export function mockEmit(event: string, payload: unknown): void {
  deliverEvents([{ event, payload }]);
}

declare global {
  interface Window {
    __mockEmit?: typeof mockEmit;
    __mockCalls?: typeof calls;
  }
}

/** Installs the mock when the address carries the "mock" parameter. Returns whether it did. */
export function installMockIfRequested(search: string = window.location.search): boolean {
  if (!new URLSearchParams(search).has('mock')) return false;
  // "?mock&scrcpy=3.3.4" reports that release as the found scrcpy.
  const version = new URLSearchParams(search).get('scrcpy');
  setBackend(createMockBackend(version === null ? undefined : `scrcpy ${version} <https://example.com/scrcpy>`));
  window.__mockEmit = mockEmit;
  window.__mockCalls = calls;
  return true;
}
