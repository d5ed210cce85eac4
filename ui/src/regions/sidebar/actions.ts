import { errorText, type Api } from '../../bridge/api';
import type { Device } from '../../bridge/records';
import { pushRecent, removeRecent } from '../../storage';

// The sidebar's backend actions, apart from the components so that their
// messages and their order of effects can be checked without a browser.

export interface SidebarDeps {
  api: Api;
  flash: (text: string) => void;
  onRefresh: () => Promise<void>;
  onPickDir: (dir: string) => Promise<void>;
  setRecent: (list: string[]) => void;
}

const DEFAULT_PORT = ':5555';
const answer = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

/** Trims, adds the default port when none is given, connects, remembers the address. */
export async function connect(d: SidebarDeps, input: string): Promise<void> {
  let addr = input.trim();
  if (!addr) return;
  if (!addr.includes(':')) addr += DEFAULT_PORT;
  try {
    d.flash(answer(await d.api.adbConnect(addr)) || '已连接');
  } catch (e) {
    d.flash(errorText(e));
    return;
  }
  d.setRecent(pushRecent(addr));
  await d.onRefresh();
}

export function forget(d: SidebarDeps, addr: string): void {
  d.setRecent(removeRecent(addr));
}

/** Pairs; on success answers the address to put in the connect field (host with the default port). */
export async function pair(d: SidebarDeps, addrInput: string, codeInput: string): Promise<string | null> {
  const addr = addrInput.trim();
  const code = codeInput.trim();
  if (!addr || !code) return null;
  try {
    d.flash(answer(await d.api.adbPair(addr, code)) || '配对完成');
  } catch (e) {
    d.flash(errorText(e));
    return null;
  }
  return addr.split(':')[0] + DEFAULT_PORT;
}

/** The card's wireless button: disconnect a network device, or switch a USB one to TCP/IP. */
export async function toggleWireless(d: SidebarDeps, device: Device): Promise<void> {
  if (device.is_tcpip) {
    try {
      await d.api.adbDisconnect(device.serial);
    } catch (e) {
      d.flash(errorText(e));
      return;
    }
    d.flash(`已断开 ${device.serial}`);
    await d.onRefresh();
    return;
  }
  d.flash('正在开启无线调试…');
  try {
    d.flash(answer(await d.api.adbTcpip(device.serial)) || '已切换 tcpip，请用 IP 连接');
  } catch (e) {
    d.flash(errorText(e));
  }
}

export async function reconnect(d: SidebarDeps, serial: string): Promise<void> {
  try {
    await d.api.adbConnect(serial);
  } catch (e) {
    d.flash(errorText(e));
    return;
  }
  d.flash('已重连');
  await d.onRefresh();
}

export interface BatchAction {
  label: string;
  text: string;
  args: string[];
  title?: string;
}

export const BATCH_ACTIONS: readonly BatchAction[] = [
  { text: '唤醒', label: '唤醒', args: ['shell', 'input', 'keyevent', 'KEYCODE_WAKEUP'] },
  { text: '回桌面', label: '回桌面', args: ['shell', 'input', 'keyevent', 'KEYCODE_HOME'] },
  {
    text: '强停微信', label: '强停', args: ['shell', 'am', 'force-stop', 'com.tencent.mm'],
    title: '强制停止 com.tencent.mm（示例，可按需改）',
  },
];

const tally = (results: { ok: boolean }[]) => `${results.filter((r) => r.ok).length}/${results.length} 成功`;

export async function runBatch(d: SidebarDeps, serials: string[], action: BatchAction): Promise<void> {
  if (serials.length === 0) return;
  try {
    d.flash(`${action.label}: ${tally(await d.api.adbBatch(serials, action.args))}`);
  } catch (e) {
    d.flash(errorText(e));
  }
}

export async function installApk(d: SidebarDeps, serials: string[]): Promise<void> {
  if (serials.length === 0) return;
  try {
    const path = await d.api.pickFile('选择要安装的 APK', [{ name: 'APK', extensions: ['apk'] }]);
    if (typeof path !== 'string' || !path) return;
    d.flash(`正在安装到 ${serials.length} 台设备…`);
    d.flash(`安装完成: ${tally(await d.api.installApk(serials, path))}`);
  } catch (e) {
    d.flash(errorText(e));
  }
}

export async function pickScrcpyDir(d: SidebarDeps): Promise<void> {
  let dir: string | null;
  try {
    dir = await d.api.pickFolder('选择 scrcpy 目录');
  } catch (e) {
    d.flash(errorText(e));
    return;
  }
  if (typeof dir === 'string' && dir) await d.onPickDir(dir);
}

export async function reconnectOffline(d: SidebarDeps): Promise<void> {
  try {
    d.flash(answer(await d.api.adbReconnectOffline()) || '已重连离线设备');
  } catch (e) {
    d.flash(errorText(e));
    return;
  }
  await d.onRefresh();
}

export async function restartAdb(d: SidebarDeps): Promise<void> {
  try {
    await d.api.adbKillServer();
  } catch (e) {
    d.flash(errorText(e));
    return;
  }
  d.flash('adb 已重启');
  await d.onRefresh();
}

/** Opening the folder is a convenience; its failure is deliberately not shown. */
export function openDir(d: SidebarDeps): void {
  d.api.openDir().catch(() => undefined);
}
