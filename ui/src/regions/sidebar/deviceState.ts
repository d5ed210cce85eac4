import type { Device } from '../../bridge/contract';

// Every state adb prints for a device (its connection_state names), in the
// user's words. "no permissions" runs on with adb's explanation and a link.

const STATE_WORDS: Record<string, string> = {
  offline: '离线',
  unauthorized: '未授权',
  recovery: '恢复模式',
  sideload: '侧载模式',
  bootloader: 'Bootloader 模式',
  host: '主机模式',
  rescue: '救援模式',
  authorizing: '正在授权',
  connecting: '正在连接',
  detached: '已分离',
  unknown: '状态未知',
  // Not adb's: the backend's for a device whose server stopped answering,
  // and the page's own for one that left the live list.
  unreachable: '主机无响应',
  gone: '已断开',
};

/** The page's state for a device that left the live list; it stays shown, marked, until the next refresh. */
export const GONE = 'gone';

export const NO_PERMISSIONS_HINT = '没有 USB 权限：请安装 Android 设备的 udev 规则，并把当前用户加入 plugdev 组，然后重新插拔手机';
export const UNAUTHORIZED_HINT = '请在手机上允许 USB 调试';

export const isNoPermissions = (state: string) => state.startsWith('no permissions');

/** Ready for scrcpy, screenshots and facts: adb's "device" state only. */
export const isReady = (state: string) => state === 'device';

/** The state as a short word; a ready device needs none. */
export function stateName(state: string): string {
  if (isReady(state)) return '';
  if (isNoPermissions(state)) return '无 USB 权限';
  return STATE_WORDS[state] ?? state;
}

/** The status line of a card that is not ready: what to do where there is something to do. */
export function stateLine(state: string): string {
  if (state === 'unauthorized') return '未授权，请查看手机屏幕';
  if (isNoPermissions(state)) return NO_PERMISSIONS_HINT;
  if (state === 'offline') return '离线：请重新插拔数据线，或点“重连离线”';
  if (state === 'unreachable') return '所在主机无响应，恢复后自动显示';
  if (state === GONE) return '已断开，刷新后不再显示';
  return stateName(state);
}

/** What the facts area says for a device that cannot give any; null for a ready one. */
export function factsHint(state: string): string | null {
  if (isReady(state)) return null;
  if (state === 'unauthorized') return UNAUTHORIZED_HINT;
  return stateLine(state);
}

/** Why a device cannot be launched or captured now; null when it can. */
export function notReadyReason(device: Device | undefined): string | null {
  if (!device || isReady(device.state)) return null;
  return `设备未就绪（${stateName(device.state)}）：${factsHint(device.state)}`;
}
