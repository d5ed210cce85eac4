import { errorText, type Api } from '../../bridge/api';
import type { BatchResult, Device } from '../../bridge/contract';
import { serialsAndServers } from '../../root/deviceKey';
import { batchSummary } from '../../root/outcomes';
import { asError, type Flash } from '../../root/toast';
import { pushRecent, removeRecent } from '../../storage';
import { t, type TextKey } from '../../i18n';

// The sidebar's backend actions, apart from the components so that their
// messages and their order of effects can be checked without a browser.

export interface SidebarDeps {
  api: Api;
  flash: Flash;
  onRefresh: () => Promise<void>;
  onPickDir: (dir: string) => Promise<void>;
  setRecent: (list: string[]) => void;
  /** Asks the user to confirm a step with consequences; resolves whether to go on. */
  confirm?: (question: string) => Promise<boolean>;
}

const DEFAULT_PORT = ':5555';
const answer = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

/**
 * Trims, adds the default port when none is given, connects, remembers the
 * address. The backend judges adb's reply: a refused connection is an error
 * and is not remembered. The list is read again either way: a phone that
 * now asks the user to allow debugging is listed as unauthorized.
 * `server` is the adb server that connects ('' or absent: the local one).
 */
export async function connect(d: SidebarDeps, input: string, server = ''): Promise<void> {
  let addr = input.trim();
  if (!addr) return;
  if (!addr.includes(':')) addr += DEFAULT_PORT;
  try {
    d.flash(answer(await d.api.adbConnect(addr, server)) || t('connect.connected'));
    d.setRecent(pushRecent(addr));
  } catch (e) {
    d.flash(errorText(e), asError);
  }
  await d.onRefresh();
}

export function forget(d: SidebarDeps, addr: string): void {
  d.setRecent(removeRecent(addr));
}

/**
 * Pairs; on success answers the address to put in the connect field (host with
 * the default port). A failed pairing, reported by adb's reply or by the call,
 * answers null so that the form stays in pairing mode. `server` as for connect.
 */
export async function pair(d: SidebarDeps, addrInput: string, codeInput: string, server = ''): Promise<string | null> {
  const addr = addrInput.trim();
  const code = codeInput.trim();
  if (!addr || !code) return null;
  try {
    d.flash(answer(await d.api.adbPair(addr, code, server)) || t('connect.paired'));
  } catch (e) {
    d.flash(errorText(e), asError);
    return null;
  }
  return addr.split(':')[0] + DEFAULT_PORT;
}

/** The card's wireless button: disconnect a network device, or switch a USB one to TCP/IP. */
export async function toggleWireless(d: SidebarDeps, device: Device): Promise<void> {
  if (device.is_tcpip) {
    try {
      await d.api.adbDisconnect(device.serial, device.server);
    } catch (e) {
      d.flash(errorText(e), asError);
      return;
    }
    d.flash(t('connect.disconnected', { serial: device.serial }));
    await d.onRefresh();
    return;
  }
  d.flash(t('connect.enablingWireless'));
  try {
    d.flash(answer(await d.api.adbTcpip(device.serial, device.server)) || t('connect.tcpipDone'));
  } catch (e) {
    d.flash(errorText(e), asError);
  }
}

/** The card's "重连": the backend drops the link and connects again, through the device's adb server. */
export async function reconnect(d: SidebarDeps, device: Pick<Device, 'serial' | 'server'>): Promise<void> {
  try {
    await d.api.adbReconnect(device.serial, device.server);
    d.flash(t('connect.reconnected'));
  } catch (e) {
    d.flash(errorText(e), asError);
  }
  await d.onRefresh();
}

/** A batch action's texts are catalogue keys, read in the language of the moment. */
export interface BatchAction {
  label: TextKey;
  text: TextKey;
  args: string[];
  title?: TextKey;
}

export const BATCH_ACTIONS: readonly BatchAction[] = [
  { text: 'batch.wake', label: 'batch.wake', args: ['shell', 'input', 'keyevent', 'KEYCODE_WAKEUP'] },
  { text: 'batch.home', label: 'batch.home', args: ['shell', 'input', 'keyevent', 'KEYCODE_HOME'] },
  {
    text: 'batch.forceStop', label: 'batch.forceStopLabel', args: ['shell', 'am', 'force-stop', 'com.tencent.mm'],
    title: 'batch.forceStopTip',
  },
];

/** Shows a batch outcome; one that is not all-success names the failed devices and stays as an error. */
function flashBatch(d: SidebarDeps, label: string, results: BatchResult[], devices: readonly (Device | undefined)[]): void {
  d.flash(batchSummary(label, results, devices), { error: results.some((r) => !r.ok) });
}

let jobCount = 0;
/** A name for one batch run, under which it can be cancelled. */
export function newBatchJob(): string {
  jobCount += 1;
  return `page-${Date.now().toString(36)}-${jobCount}`;
}

/** The job argument only when there is one: a call without it is the plain one. */
const jobArg = (job: string | undefined): [] | [string] => (job === undefined ? [] : [job]);

/** Asks the backend to end a running batch; its own call then answers with the devices cancelled. */
export async function cancelBatch(d: SidebarDeps, job: string): Promise<void> {
  try {
    await d.api.cancelBatch(job);
  } catch (e) {
    d.flash(errorText(e), asError);
  }
}

/** A batch over the ticked devices (by key, see deviceKey), each through its own adb server. */
export async function runBatch(
  d: SidebarDeps,
  keys: string[],
  action: BatchAction,
  devices: readonly Device[] = [],
  job?: string,
): Promise<void> {
  if (keys.length === 0) return;
  try {
    const { serials, servers, devices: named } = serialsAndServers(keys, devices);
    const results = servers
      ? await d.api.adbBatch(serials, action.args, job, servers)
      : await d.api.adbBatch(serials, action.args, ...jobArg(job));
    flashBatch(d, t(action.label), results, named);
  } catch (e) {
    d.flash(errorText(e), asError);
  }
}

export async function installApk(
  d: SidebarDeps,
  keys: string[],
  devices: readonly Device[] = [],
  job?: string,
): Promise<void> {
  if (keys.length === 0) return;
  try {
    const path = await d.api.pickFile(t('connect.pickApk'), [{ name: 'APK', extensions: ['apk'] }]);
    if (typeof path !== 'string' || !path) return;
    d.flash(t('connect.installing', { n: keys.length }));
    const { serials, servers, devices: named } = serialsAndServers(keys, devices);
    const results = servers
      ? await d.api.installApk(serials, path, job, servers)
      : await d.api.installApk(serials, path, ...jobArg(job));
    flashBatch(d, t('batch.installDone'), results, named);
  } catch (e) {
    d.flash(errorText(e), asError);
  }
}

export async function pickScrcpyDir(d: SidebarDeps): Promise<void> {
  let dir: string | null;
  try {
    dir = await d.api.pickFolder(t('connect.pickDir'));
  } catch (e) {
    d.flash(errorText(e), asError);
    return;
  }
  if (typeof dir === 'string' && dir) await d.onPickDir(dir);
}

export async function reconnectOffline(d: SidebarDeps): Promise<void> {
  try {
    d.flash(answer(await d.api.adbReconnectOffline()) || t('connect.offlineReconnected'));
  } catch (e) {
    d.flash(errorText(e), asError);
    return;
  }
  await d.onRefresh();
}

/**
 * "重启 adb", after the user agreed: the answer's lines after adb's own say
 * which network devices came back.
 */
export async function restartAdb(d: SidebarDeps): Promise<void> {
  if (d.confirm && !(await d.confirm(t('connect.restartQuestion')))) return;
  let reply: unknown;
  try {
    reply = await d.api.adbKillServer();
  } catch (e) {
    d.flash(errorText(e), asError);
    await d.onRefresh();
    return;
  }
  const said = answer(reply).split('\n').map((l) => l.trim()).filter(Boolean);
  d.flash([t('connect.adbRestarted'), ...said].join('\n'), { error: said.some((l) => l.startsWith(t('connect.notReconnectedPrefix'))) });
  await d.onRefresh();
}

/** Opening the folder is a convenience; its failure is deliberately not shown. */
export function openDir(d: SidebarDeps): void {
  d.api.openDir().catch(() => undefined);
}
