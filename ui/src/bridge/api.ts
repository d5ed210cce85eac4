import { invoke, listen, type Unlisten } from './transport';
import { guarded, isBatchProgress, isDeviceList, isDroppedFiles, serverList, isExitNotice, isFileDrag, isLogLine, mdnsDiscovery, sessionList } from './guards';
import type {
  AdbServerRecord, AdbVersion, BatchProgress, BatchResult, Device, DeviceInfo, DroppedFiles, ExitNotice, FileDrag, LogLine, MdnsDiscovery, Session, ToolPaths,
} from './records';

// One entry per backend command the page uses, with the exact argument keys
// the backend decodes. Every entry rejects with the backend's plain error text.
// The backend judges adb's answers: a wireless command that resolves did what
// it was asked; one that failed rejects with the reason.

export const api = {
  getPaths: () => invoke<ToolPaths>('get_paths'),
  setDir: (dir: string) => invoke<ToolPaths>('set_dir', { dir }),
  listDevices: () => invoke<Device[]>('list_devices'),
  // Every fact; or 'quick': every fact but the battery, which a busy phone can
  // take seconds over; 'slow': the battery alone (both null the others).
  // `server` is the device's adb server ("HOST:PORT"); absent for the local one.
  deviceInfo: (serial: string, part?: 'quick' | 'slow', server?: string) =>
    invoke<DeviceInfo>('device_info', { serial, ...(part && { part }), ...(server && { server }) }),
  // From now on the backend follows every adb server's device list and sends
  // it whole as "devices-changed" whenever it changes.
  trackDevices: () => invoke<boolean>('track_devices'),
  onDevicesChanged: (handler: (devices: Device[]) => void): Promise<Unlisten> =>
    listen('devices-changed', guarded('devices-changed', isDeviceList, handler)),
  onBatchProgress: (handler: (progress: BatchProgress) => void): Promise<Unlisten> =>
    listen('batch-progress', guarded('batch-progress', isBatchProgress, handler)),
  // The adb servers of other machines ("主机"), by "HOST:PORT".
  adbServers: async (): Promise<AdbServerRecord[]> => serverList(await invoke<unknown>('adb_servers')),
  addAdbServer: async (addr: string): Promise<AdbServerRecord[]> =>
    serverList(await invoke<unknown>('add_adb_server', { addr })),
  removeAdbServer: async (addr: string): Promise<AdbServerRecord[]> =>
    serverList(await invoke<unknown>('remove_adb_server', { addr })),
  adbConnect: (addr: string) => invoke<string | null>('adb_connect', { addr }),
  adbDisconnect: (addr: string) => invoke<unknown>('adb_disconnect', { addr }),
  // The page always lets the backend choose the default port.
  adbTcpip: (serial: string) => invoke<string | null>('adb_tcpip', { serial, port: null }),
  adbPair: (addr: string, code: string) => invoke<string | null>('adb_pair', { addr, code }),
  // Phones that announce wireless debugging on the local network.
  mdnsServices: async (): Promise<MdnsDiscovery> => mdnsDiscovery(await invoke<unknown>('adb_mdns_services')),
  adbReconnectOffline: () => invoke<string | null>('adb_reconnect_offline'),
  // Drops a network device's link and connects it again.
  adbReconnect: (serial: string) => invoke<string | null>('adb_reconnect', { serial }),
  adbVersion: () => invoke<AdbVersion>('adb_version'),
  adbKillServer: () => invoke<unknown>('adb_kill_server'),
  scrcpyQuery: (serial: string, query: string) => invoke<string | null>('scrcpy_query', { serial, query }),
  launch: (serial: string, args: string[], title: string) =>
    invoke<Session>('launch_scrcpy', { serial, args, title }),
  listSessions: async (): Promise<Session[]> => sessionList(await invoke<unknown>('list_sessions')),
  stopSession: (id: number) => invoke<unknown>('stop_session', { id }),
  clearSessions: () => invoke<unknown>('clear_sessions'),
  buildCommand: (serial: string, args: string[]) => invoke<string>('build_command', { serial, args }),
  takeScreenshot: (serial: string, outDir: string) => invoke<string>('take_screenshot', { serial, outDir }),
  // A batch given a job name can be cancelled under it (cancelBatch).
  // `servers`, when given, holds each serial's adb server ('' for the local one).
  adbBatch: (serials: string[], args: string[], job?: string, servers?: string[]) =>
    invoke<BatchResult[]>('adb_batch', { serials, args, ...(job !== undefined && { job }), ...(servers && { servers }) }),
  installApk: (serials: string[], path: string, job?: string, servers?: string[]) =>
    invoke<BatchResult[]>('install_apk', { serials, path, ...(job !== undefined && { job }), ...(servers && { servers }) }),
  cancelBatch: (job: string) => invoke<number>('cancel_batch', { job }),
  // Copies local files and folders (paths the window was given by a drop) to each device's download folder.
  // `target` is a folder on the phone; without it the backend's default.
  adbPush: (serials: string[], paths: string[], target?: string) =>
    invoke<BatchResult[]>('adb_push', target ? { serials, paths, target } : { serials, paths }),
  selftestEnabled: () => invoke<boolean>('selftest_enabled'),
  reportReady: (payload: string) => invoke<string>('report_ready', { payload }),
  onLog: (handler: (line: LogLine) => void): Promise<Unlisten> =>
    listen('scrcpy-log', guarded('scrcpy-log', isLogLine, handler)),
  onExit: (handler: (notice: ExitNotice) => void): Promise<Unlisten> =>
    listen('scrcpy-exit', guarded('scrcpy-exit', isExitNotice, handler)),
  // Files dropped onto the window, and files being dragged over it.
  onFilesDropped: (handler: (files: DroppedFiles) => void): Promise<Unlisten> =>
    listen('files-dropped', guarded('files-dropped', isDroppedFiles, handler)),
  onFileDrag: (handler: (drag: FileDrag) => void): Promise<Unlisten> =>
    listen('file-drag', guarded('file-drag', isFileDrag, handler)),
  // Opens a folder with the system's file manager; without one, the scrcpy folder.
  openDir: (dir?: string) => invoke<unknown>('open_dir', dir ? { dir } : {}),
  // Tells the backend the page's language, for the texts it makes itself (errors, notices).
  setLang: (lang: string) => invoke<unknown>('set_lang', { lang }),
  // Tells the window the theme, so that its first frame next time and its own
  // drop-down lists and dialogs match the page.
  shellTheme: (dark: boolean) => invoke<unknown>('shell:theme', { dark }),
  // The window asks before it closes while sessions run: the page says it is
  // asking ("asking", at once), then "close" or "cancel".
  shellClose: (answer: 'asking' | 'close' | 'cancel') => invoke<unknown>('shell:close', { answer }),
  onCloseRequested: (handler: () => void): Promise<Unlisten> => listen('close-requested', () => handler()),
  // Pickers: a path, or null when the user cancels; a shell failure rejects.
  pickFolder: (title: string) => invoke<string | null>('shell:pick_folder', { title }),
  pickFile: (title: string, filters: { name: string; extensions: string[] }[]) =>
    invoke<string | null>('shell:pick_file', { title, filters }),
};

export type Api = typeof api;

/** The text form of a failed call: backend errors are plain texts already. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}
