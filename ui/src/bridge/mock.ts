import { commandWords, nativeQuoting } from './commandText';
import { deliverEvents, setBackend, type Backend } from './transport';
import type { AdbServer, ArgsOf, BatchResult, CommandName, Device, DeviceInfo, MdnsDiscovery, ResultOf, Session, ToolPaths } from './contract';

// Canned backend so the page runs in an ordinary browser: every command
// succeeds with fixed data (only the saved adb servers change, as the page
// adds and removes them), and events arrive only through __mockEmit. It
// answers each command of the contract with a value of that command's answer
// type; a command added to the contract is a type error here until the mock
// answers it.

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

function batch(serials: readonly string[], output: string): BatchResult[] {
  return serials.map((serial) => ({ serial, ok: true, output, reason: '' }));
}

/** One answer per command of the contract, of its answer type. */
type Answers = { [C in CommandName]: (args: ArgsOf<C>) => ResultOf<C> };

/** The canned backend; `version` replaces the reported scrcpy version line (for trying older releases). */
export function createMockBackend(version?: string): Backend {
  let launches = 0;
  // The remote servers, each added once; none answers, as no machine is behind them.
  let servers: AdbServer[] = [];
  const saveServers = (list: AdbServer[]) => copy((servers = list));
  const paths = version === undefined ? MOCK_PATHS : { ...MOCK_PATHS, version };
  const answers: Answers = {
    get_paths: () => copy(paths),
    set_dir: () => copy(paths),
    open_dir: () => null,
    list_devices: () => copy(MOCK_DEVICES),
    track_devices: () => true,
    adb_servers: () => copy(servers),
    add_adb_server: ({ addr }) =>
      saveServers(servers.some((s) => s.server === addr) ? servers : [...servers, { server: addr, reachable: false }]),
    remove_adb_server: ({ addr }) => saveServers(servers.filter((s) => s.server !== addr)),
    device_info: ({ serial }) => copy(MOCK_INFO[serial] ?? MOCK_INFO[INFO_SERIAL]),
    list_sessions: () => copy(MOCK_SESSIONS),
    launch_scrcpy: ({ serial, args, title, server }) => {
      launches += 1;
      return {
        id: launches + 10,
        serial,
        title,
        args: [...args],
        pid: 9999,
        running: true,
        adopted: false,
        background: args.includes('--no-window'),
        ...(server && { server }),
      };
    },
    stop_session: () => null,
    clear_sessions: () => 0,
    build_command: ({ serial, args }) => commandWords(MOCK_PATHS.scrcpy, serial, args, nativeQuoting()).join(' '),
    // A server by an IPv4 address is its own tunnel host.
    session_route: ({ server }) => ({
      env: [{ name: 'ADB_SERVER_SOCKET', value: `tcp:${server}` }],
      args: [`--tunnel-host=${server.slice(0, server.lastIndexOf(':'))}`],
    }),
    scrcpy_query: () => MOCK_QUERY,
    take_screenshot: () => MOCK_SHOT,
    adb_batch: ({ serials }) => batch(serials, 'ok'),
    install_apk: ({ serials }) => batch(serials, 'Success'),
    adb_push: ({ serials }) => batch(serials, '1 file pushed, 0 skipped.'),
    cancel_batch: () => 0,
    adb_mdns_services: () => copy(MOCK_NEARBY),
    adb_version: () => ({ version: '35.0.2-12147458', major: 35, can_pair: true }),
    adb_connect: ({ addr }) => `connected to ${addr}\n`,
    adb_reconnect: ({ serial }) => `connected to ${serial}\n`,
    // A blank reply: the page says what was done in its own words.
    adb_disconnect: () => '',
    adb_tcpip: () => '',
    adb_pair: () => '',
    adb_reconnect_offline: () => '',
    adb_kill_server: () => '\n',
    selftest_enabled: () => false,
    report_ready: () => '',
    set_lang: ({ lang }) => lang,
    'shell:listen': () => null,
    // A picker behaves as if the user cancelled.
    'shell:pick_folder': () => null,
    'shell:pick_file': () => null,
    'shell:theme': () => null,
    'shell:close': () => null,
  };
  const answer = (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    if (!Object.hasOwn(answers, cmd)) return Promise.reject(`command not handled: ${cmd}`);
    // The page's calls are typed by the same contract, so the arguments have the command's shape.
    const run = answers[cmd as CommandName] as (args: Record<string, unknown>) => unknown;
    return Promise.resolve(run(args));
  };
  return {
    invoke: (cmd, args) => {
      calls.push({ cmd, args: copy(args) });
      return answer(cmd, args);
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
