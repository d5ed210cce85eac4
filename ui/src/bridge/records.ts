// Records that travel over the bridge, as the backend writes them.

export interface ToolPaths {
  dir: string | null;
  scrcpy: string | null;
  adb: string | null;
  version: string | null;
  /** The user's videos folder, where a recording goes unless the user names another place. */
  videos?: string | null;
}

export interface Device {
  serial: string;
  state: string;
  model: string;
  product: string;
  device: string;
  transport_id: string;
  is_tcpip: boolean;
  /** The adb server that holds the device, "HOST:PORT"; absent for the local one. */
  server?: string;
}

/** An adb server the user added, and whether its device list is followed now. */
export interface AdbServerRecord {
  server: string;
  reachable: boolean;
}

/** How far a batch has come: `done` of `total` devices have answered. */
export interface BatchProgress {
  job: string | null;
  done: number;
  total: number;
}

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

export interface Session {
  id: number;
  serial: string;
  title: string;
  args: string[];
  pid: number;
  running: boolean;
  /** Started by an earlier run of Kestrix and found running again: it can be stopped, its output is not shown. */
  adopted?: boolean;
  /** Runs without a mirror window (--no-window). */
  background?: boolean;
}

export interface BatchResult {
  serial: string;
  ok: boolean;
  output: string;
  /** Why it failed, in one line (adb's meaningful line); empty when ok. */
  reason: string;
}

/** The installed adb's release (`adb version`). */
export interface AdbVersion {
  /** "34.0.5-10900879"; null when this adb prints no release line (older than 28). */
  version: string | null;
  major: number | null;
  /** Pairing by code or by QR code: adb 30 and later. */
  can_pair: boolean;
}

export interface LogLine {
  session_id: number;
  stream: 'stdout' | 'stderr' | string;
  text: string;
}

/** Why a session ended, as the backend knows it. */
export type ExitReason = 'stopped' | 'exited' | 'killed';

export interface ExitNotice {
  code: number;
  session_id: number;
  /**
   * "stopped": Kestrix stopped it; "exited": it ended by itself (`code` says
   * how); "killed": a signal it was not sent by Kestrix ended it (on Windows,
   * an unhandled exception).
   */
  reason: ExitReason;
  /** The signal that ended it; null when none did, and on Windows. */
  signal: number | null;
}

/** One service a phone announces on the local network (adb mdns services). */
export interface MdnsService {
  name: string;
  /** The service type, e.g. "_adb-tls-pairing._tcp". */
  service: string;
  kind: 'pairing' | 'connect';
  /** "host:port" as adb resolved it. */
  address: string;
}

export interface MdnsDiscovery {
  /** False when the folder's adb is too old to discover anything. */
  supported: boolean;
  services: MdnsService[];
}

/** Payload of "files-dropped": the local paths the window was given. */
export interface DroppedFiles {
  paths: string[];
  /** Dropped entries that are not files of this computer. */
  refused: number;
}

/** Payload of "file-drag": files are being dragged over the window, or no longer. */
export interface FileDrag {
  over: boolean;
}
