import type { AdbServer, BatchProgress, Device, DroppedFiles, EventName, ExitNotice, FileDrag, LogLine, MdnsDiscovery, MdnsService, Session } from './contract';

// The backend is trusted, but one malformed event or list entry must not take
// the page down with it: a record that does not have the shape the page relies
// on is dropped here, with a warning for whoever reads the console.

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isWhole = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v);

export function isLogLine(v: unknown): v is LogLine {
  return isObject(v) && isWhole(v.session_id) && typeof v.stream === 'string' && typeof v.text === 'string';
}

const exitReasons: readonly unknown[] = ['stopped', 'exited', 'killed'] satisfies ExitNotice['reason'][];

export function isExitNotice(v: unknown): v is ExitNotice {
  return (
    isObject(v) &&
    isWhole(v.session_id) &&
    isWhole(v.code) &&
    exitReasons.includes(v.reason) &&
    (v.signal === null || isWhole(v.signal))
  );
}

export function isSession(v: unknown): v is Session {
  return (
    isObject(v) &&
    isWhole(v.id) &&
    typeof v.serial === 'string' &&
    typeof v.title === 'string' &&
    Array.isArray(v.args) &&
    v.args.every((a) => typeof a === 'string') &&
    typeof v.running === 'boolean' &&
    (v.adopted === undefined || typeof v.adopted === 'boolean') &&
    (v.background === undefined || typeof v.background === 'boolean')
  );
}

/** Wraps an event handler so that only well-formed payloads reach it. */
export function guarded<T>(event: EventName, check: (v: unknown) => v is T, handler: (payload: T) => void) {
  return (payload: unknown) => {
    if (check(payload)) handler(payload);
    else console.warn(`dropped a malformed "${event}" event`, payload);
  };
}

/** The well-formed entries of a session list; anything but a list counts as a failed call. */
export function sessionList(answer: unknown): Session[] {
  if (!Array.isArray(answer)) throw new Error('list_sessions: the answer is not a list');
  const good = answer.filter(isSession);
  if (good.length !== answer.length) console.warn('list_sessions: dropped malformed entries', answer);
  return good;
}

export function isDroppedFiles(v: unknown): v is DroppedFiles {
  return isObject(v) && Array.isArray(v.paths) && v.paths.every((p) => typeof p === 'string') && isWhole(v.refused);
}

export function isFileDrag(v: unknown): v is FileDrag {
  return isObject(v) && typeof v.over === 'boolean';
}

function isMdnsService(v: unknown): v is MdnsService {
  return (
    isObject(v) &&
    typeof v.name === 'string' &&
    typeof v.service === 'string' &&
    (v.kind === 'pairing' || v.kind === 'connect') &&
    typeof v.address === 'string'
  );
}

/** The well-formed part of a discovery answer; anything but a record counts as a failed call. */
export function mdnsDiscovery(answer: unknown): MdnsDiscovery {
  if (!isObject(answer) || typeof answer.supported !== 'boolean' || !Array.isArray(answer.services))
    throw new Error('adb_mdns_services: the answer is not a discovery record');
  const services = answer.services.filter(isMdnsService);
  if (services.length !== answer.services.length) console.warn('adb_mdns_services: dropped malformed entries', answer);
  return { supported: answer.supported, services };
}

function isDevice(v: unknown): v is Device {
  return (
    isObject(v) &&
    typeof v.serial === 'string' &&
    typeof v.state === 'string' &&
    typeof v.is_tcpip === 'boolean' &&
    (v.server === undefined || typeof v.server === 'string')
  );
}

/** A "devices-changed" payload: the whole list, every entry well-formed. */
export function isDeviceList(v: unknown): v is Device[] {
  return Array.isArray(v) && v.every(isDevice);
}

export function isBatchProgress(v: unknown): v is BatchProgress {
  return isObject(v) && (v.job === null || typeof v.job === 'string') && isWhole(v.done) && isWhole(v.total);
}

/** The well-formed entries of a server list; anything but a list counts as a failed call. */
export function serverList(answer: unknown): AdbServer[] {
  if (!Array.isArray(answer)) throw new Error('adb_servers: the answer is not a list');
  return answer.filter(
    (v): v is AdbServer => isObject(v) && typeof v.server === 'string' && typeof v.reachable === 'boolean',
  );
}
