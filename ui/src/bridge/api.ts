import { invoke, listen, type Unlisten } from './transport';
import { guarded, isBatchProgress, isDeviceList, isDroppedFiles, isExitNotice, isFileDrag, isLogLine, mdnsDiscovery, serverList, sessionList } from './guards';
import type { AdbServer, BatchProgress, Device, DroppedFiles, ExitNotice, FileDrag, FileFilter, LogLine, MdnsDiscovery, Session } from './contract';

// The page's names for the backend's commands. Names, argument keys and
// answer types come from the contract (contract.ts, written from the
// backend's command table). Every entry rejects with the backend's plain
// error text. The backend judges adb's answers: a wireless command that
// resolves did what it was asked; one that failed rejects with the reason.

export const api = {
  getPaths: () => invoke('get_paths'),
  setDir: (dir: string) => invoke('set_dir', { dir }),
  listDevices: () => invoke('list_devices'),
  // Every fact; or 'quick': every fact but the battery, which a busy phone can
  // take seconds over; 'slow': the battery alone (both null the others).
  // `server` is the device's adb server ("HOST:PORT"); absent for the local one.
  deviceInfo: (serial: string, part?: 'quick' | 'slow', server?: string) =>
    invoke('device_info', { serial, ...(part && { part }), ...(server && { server }) }),
  // From now on the backend follows every adb server's device list and sends
  // it whole as "devices-changed" whenever it changes.
  trackDevices: () => invoke('track_devices'),
  onDevicesChanged: (handler: (devices: Device[]) => void): Promise<Unlisten> =>
    listen('devices-changed', guarded('devices-changed', isDeviceList, handler)),
  onBatchProgress: (handler: (progress: BatchProgress) => void): Promise<Unlisten> =>
    listen('batch-progress', guarded('batch-progress', isBatchProgress, handler)),
  // The adb servers of other machines ("主机"), by "HOST:PORT".
  adbServers: async (): Promise<AdbServer[]> => serverList(await invoke('adb_servers')),
  addAdbServer: async (addr: string): Promise<AdbServer[]> => serverList(await invoke('add_adb_server', { addr })),
  removeAdbServer: async (addr: string): Promise<AdbServer[]> =>
    serverList(await invoke('remove_adb_server', { addr })),
  // Every call about one device (or an address) takes the device's adb server
  // ("HOST:PORT") as its last argument; absent or '' for the local one.
  adbConnect: (addr: string, server?: string) => invoke('adb_connect', { addr, ...(server && { server }) }),
  adbDisconnect: (addr: string, server?: string) => invoke('adb_disconnect', { addr, ...(server && { server }) }),
  // The page always lets the backend choose the default port.
  adbTcpip: (serial: string, server?: string) => invoke('adb_tcpip', { serial, port: null, ...(server && { server }) }),
  adbPair: (addr: string, code: string, server?: string) => invoke('adb_pair', { addr, code, ...(server && { server }) }),
  // Phones that announce wireless debugging on the network of that server's machine.
  mdnsServices: async (server?: string): Promise<MdnsDiscovery> =>
    mdnsDiscovery(await invoke('adb_mdns_services', { ...(server && { server }) })),
  adbReconnectOffline: () => invoke('adb_reconnect_offline'),
  // Drops a network device's link and connects it again.
  adbReconnect: (serial: string, server?: string) => invoke('adb_reconnect', { serial, ...(server && { server }) }),
  adbVersion: () => invoke('adb_version'),
  adbKillServer: () => invoke('adb_kill_server'),
  scrcpyQuery: (serial: string, query: string, server?: string) =>
    invoke('scrcpy_query', { serial, query, ...(server && { server }) }),
  launch: (serial: string, args: string[], title: string, server?: string) =>
    invoke('launch_scrcpy', { serial, args, title, ...(server && { server }) }),
  // What a session to a phone of that server adds to scrcpy's run (its
  // variables, and arguments before `args`), for the preview.
  sessionRoute: (server: string, args: string[]) => invoke('session_route', { server, args }),
  listSessions: async (): Promise<Session[]> => sessionList(await invoke('list_sessions')),
  stopSession: (id: number) => invoke('stop_session', { id }),
  clearSessions: () => invoke('clear_sessions'),
  takeScreenshot: (serial: string, outDir: string, server?: string) =>
    invoke('take_screenshot', { serial, outDir, ...(server && { server }) }),
  // A batch given a job name can be cancelled under it (cancelBatch).
  // `servers`, when given, holds each serial's adb server ('' for the local one).
  adbBatch: (serials: string[], args: string[], job?: string, servers?: string[]) =>
    invoke('adb_batch', { serials, args, ...(job !== undefined && { job }), ...(servers && { servers }) }),
  installApk: (serials: string[], path: string, job?: string, servers?: string[]) =>
    invoke('install_apk', { serials, path, ...(job !== undefined && { job }), ...(servers && { servers }) }),
  cancelBatch: (job: string) => invoke('cancel_batch', { job }),
  // Copies local files and folders (paths the window was given by a drop) to each device's download folder.
  // `target` is a folder on the phone; without it the backend's default (PUSH_FOLDER).
  // `servers` as for adbBatch.
  adbPush: (serials: string[], paths: string[], target?: string, servers?: string[]) =>
    invoke('adb_push', { serials, paths, ...(target && { target }), ...(servers && { servers }) }),
  selftestEnabled: () => invoke('selftest_enabled'),
  reportReady: (payload: string) => invoke('report_ready', { payload }),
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
  openDir: (dir?: string) => invoke('open_dir', dir ? { dir } : {}),
  // Tells the backend the page's language, for the texts it makes itself (errors, notices).
  setLang: (lang: 'zh' | 'en') => invoke('set_lang', { lang }),
  // Tells the window the theme, so that its first frame next time and its own
  // drop-down lists and dialogs match the page.
  shellTheme: (dark: boolean) => invoke('shell:theme', { dark }),
  // The window asks before it closes while sessions run: the page says it is
  // asking ("asking", at once), then "close" or "cancel".
  shellClose: (answer: 'asking' | 'close' | 'cancel') => invoke('shell:close', { answer }),
  onCloseRequested: (handler: () => void): Promise<Unlisten> => listen('close-requested', () => handler()),
  // Pickers: a path, or null when the user cancels; a shell failure rejects.
  pickFolder: (title: string) => invoke('shell:pick_folder', { title }),
  pickFile: (title: string, filters: FileFilter[]) => invoke('shell:pick_file', { title, filters }),
};

export type Api = typeof api;

/** The text form of a failed call: backend errors are plain texts already. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}
