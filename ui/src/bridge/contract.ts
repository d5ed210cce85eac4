// The contract between the page and the backend: every command with its
// arguments and answer, every event with its payload, and the constants both
// sides share. Written by the build (kx-page-contract, from the command table
// and src/core/bridge/contract.cpp, src/shell/page_contract.cpp); do not edit.
// After changing a command, record, event or constant there, run
//   cmake --build build/default --target update-page-contract
// and commit this file with the change: the build fails while it differs.

/** The tools in use. dir is null when no scrcpy folder was found; videos is where a recording goes by default. */
export interface ToolPaths {
  dir: string | null;
  scrcpy: string | null;
  adb: string | null;
  version: string | null;
  videos: string | null;
}

/** One device adb lists; texts adb did not print are empty. */
export interface Device {
  serial: string;
  state: string;
  model: string;
  product: string;
  device: string;
  transport_id: string;
  is_tcpip: boolean;
  server?: string;
}

/** An adb server the user added ("HOST:PORT"), and whether its device list is followed now. */
export interface AdbServer {
  server: string;
  reachable: boolean;
}

/** How far a batch has come: done of total devices have answered; job is the batch's name, if it has one. */
export interface BatchProgress {
  job: string | null;
  done: number;
  total: number;
}

/** Facts about one device; null when a fact could not be read. */
export interface DeviceInfo {
  model: string | null;
  brand: string | null;
  android: string | null;
  sdk: string | null;
  resolution: string | null;
  density: string | null;
  battery: string | null;
  ip: string | null;
  abi: string | null;
}

/** One scrcpy session. */
export interface Session {
  id: number;
  serial: string;
  title: string;
  args: string[];
  pid: number;
  running: boolean;
  adopted?: boolean;
  background?: boolean;
  server?: string;
}

/** One variable set for a child alone. */
export interface EnvVar {
  name: string;
  value: string;
}

/** What a session to a phone of a remote adb server adds to scrcpy's run: variables, and arguments before the page's own. */
export interface SessionRoute {
  env: EnvVar[];
  args: string[];
}

/** One device's outcome of a batch; reason is adb's meaningful line when it failed, else empty. */
export interface BatchResult {
  serial: string;
  ok: boolean;
  output: string;
  reason: string;
}

/** One line a session's scrcpy printed. */
export interface LogLine {
  session_id: number;
  stream: "stdout" | "stderr";
  text: string;
}

/** A session's end: stopped by Kestrix, exited by itself with its code, or killed (a signal, or on Windows an exit code of error severity); signal is null when none ended it, and on Windows. */
export interface ExitNotice {
  code: number;
  session_id: number;
  reason: "stopped" | "exited" | "killed";
  signal: number | null;
}

/** The installed adb's release; version is null when adb prints no release line (older than 28). */
export interface AdbVersion {
  version: string | null;
  major: number | null;
  can_pair: boolean;
}

/** One service a phone announces on the local network; address is "host:port" as adb resolved it. */
export interface MdnsService {
  name: string;
  service: string;
  kind: "pairing" | "connect";
  address: string;
}

/** What discovery found; supported is false when the folder's adb is too old to discover anything. */
export interface MdnsDiscovery {
  supported: boolean;
  services: MdnsService[];
}

/** Files dropped onto the window: their local paths, and how many dropped entries were not files of this computer. */
export interface DroppedFiles {
  paths: string[];
  refused: number;
}

/** Files are being dragged over the window, or no longer. */
export interface FileDrag {
  over: boolean;
}

/** A file picker's filter: extensions without the dot. */
export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Every command: its arguments (keys the backend decodes) and its answer. */
export interface Commands {
  adb_batch: {
    args: { serials: string[]; args: string[]; job?: string | null; servers?: string[] | null };
    result: BatchResult[];
  };
  adb_connect: {
    args: { addr: string; server?: string | null };
    result: string;
  };
  adb_disconnect: {
    args: { addr: string; server?: string | null };
    result: string;
  };
  adb_kill_server: {
    args: Record<string, never>;
    result: string;
  };
  adb_mdns_services: {
    args: { server?: string | null };
    result: MdnsDiscovery;
  };
  adb_pair: {
    args: { addr: string; code: string; server?: string | null };
    result: string;
  };
  adb_push: {
    args: { serials: string[]; paths: string[]; target?: string | null; job?: string | null; servers?: string[] | null };
    result: BatchResult[];
  };
  adb_reconnect: {
    args: { serial: string; server?: string | null };
    result: string;
  };
  adb_reconnect_offline: {
    args: Record<string, never>;
    result: string;
  };
  adb_servers: {
    args: Record<string, never>;
    result: AdbServer[];
  };
  adb_tcpip: {
    args: { serial: string; port?: number | null; server?: string | null };
    result: string;
  };
  adb_version: {
    args: Record<string, never>;
    result: AdbVersion;
  };
  add_adb_server: {
    args: { addr: string };
    result: AdbServer[];
  };
  build_command: {
    args: { serial: string; args: string[]; server?: string | null };
    result: string;
  };
  cancel_batch: {
    args: { job?: string | null };
    result: number;
  };
  clear_sessions: {
    args: Record<string, never>;
    result: number;
  };
  device_info: {
    args: { serial: string; part?: "quick" | "slow" | "all" | null; server?: string | null };
    result: DeviceInfo;
  };
  get_paths: {
    args: Record<string, never>;
    result: ToolPaths;
  };
  install_apk: {
    args: { serials: string[]; path: string; job?: string | null; servers?: string[] | null };
    result: BatchResult[];
  };
  launch_scrcpy: {
    args: { serial: string; args: string[]; title: string; server?: string | null };
    result: Session;
  };
  list_devices: {
    args: Record<string, never>;
    result: Device[];
  };
  list_sessions: {
    args: Record<string, never>;
    result: Session[];
  };
  open_dir: {
    args: { dir?: string | null };
    result: null;
  };
  remove_adb_server: {
    args: { addr: string };
    result: AdbServer[];
  };
  report_ready: {
    args: { payload: string };
    result: string;
  };
  scrcpy_query: {
    args: { serial: string; query: string; server?: string | null };
    result: string;
  };
  selftest_enabled: {
    args: Record<string, never>;
    result: boolean;
  };
  session_route: {
    args: { server: string; args?: string[] | null };
    result: SessionRoute;
  };
  set_dir: {
    args: { dir: string };
    result: ToolPaths;
  };
  set_lang: {
    args: { lang: "zh" | "en" };
    result: string;
  };
  stop_session: {
    args: { id: number };
    result: null;
  };
  take_screenshot: {
    args: { serial: string; outDir: string; server?: string | null };
    result: string;
  };
  track_devices: {
    args: Record<string, never>;
    result: boolean;
  };
  "shell:listen": {
    args: { event: "scrcpy-log" | "scrcpy-exit" | "devices-changed" | "batch-progress" | "files-dropped" | "file-drag" | "close-requested" };
    result: null;
  };
  "shell:pick_folder": {
    args: { title: string };
    result: string | null;
  };
  "shell:pick_file": {
    args: { title: string; filters?: FileFilter[] | null };
    result: string | null;
  };
  "shell:theme": {
    args: { dark: boolean };
    result: null;
  };
  "shell:close": {
    args: { answer: "asking" | "close" | "cancel" };
    result: null;
  };
}
export type CommandName = keyof Commands;
export type ArgsOf<C extends CommandName> = Commands[C]['args'];
export type ResultOf<C extends CommandName> = Commands[C]['result'];

/** Every event the backend sends, with its payload. */
export interface Events {
  "scrcpy-log": LogLine;
  "scrcpy-exit": ExitNotice;
  "devices-changed": Device[];
  "batch-progress": BatchProgress;
  "files-dropped": DroppedFiles;
  "file-drag": FileDrag;
  "close-requested": null;
}
export type EventName = keyof Events;

/** The folder on the phone that adb_push copies to when no target is given. */
export const PUSH_FOLDER = "/sdcard/Download/" as const;

/** The page's background (its --bg token) in each theme; the window paints it before the page draws. */
export const PAGE_BACKGROUND = {"light":"#f6f7f9","dark":"#16181d"} as const;
