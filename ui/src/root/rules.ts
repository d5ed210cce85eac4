import type { Device, DeviceInfo, LogLine, Session } from '../bridge/records';
import type { OptionValues } from '../options/values';

/** Keeps a still-listed selection; else the first ready device; else the first entry; else none. */
export function pickSelection(devices: readonly Device[], current: string | null): string | null {
  if (current !== null && devices.some((d) => d.serial === current)) return current;
  return (devices.find((d) => d.state === 'device') ?? devices[0])?.serial ?? null;
}

const LOG_LIMIT = 1200;
const LOG_KEEP = 900;

/**
 * Appends lines one by one: before each, a buffer of more than 1,200 lines is cut
 * to its last 900. Taking several lines at once lets a burst cost one copy.
 */
export function appendLogs(logs: readonly LogLine[], lines: readonly LogLine[]): LogLine[] {
  let out = logs.slice();
  for (const line of lines) {
    if (out.length > LOG_LIMIT) out = out.slice(out.length - LOG_KEEP);
    out.push(line);
  }
  return out;
}

/** A poll answer replaces the list only when the count or a running flag (by position) differs. */
export function mergePoll(current: Session[], polled: Session[]): Session[] {
  const same = polled.length === current.length && polled.every((s, i) => s.running === current[i].running);
  return same ? current : polled;
}

export function markEnded(sessions: readonly Session[], id: number): Session[] {
  return sessions.map((s) => (s.id === id ? { ...s, running: false } : s));
}

const WINDOW_TITLE = '--window-title';

/** The session's display title: the window title option, else the device model, else the serial. */
export function launchTitle(values: OptionValues, info: DeviceInfo | null, serial: string): string {
  const title = values[WINDOW_TITLE];
  if (typeof title === 'string' && title !== '') return title;
  if (info?.model) return info.model;
  return serial;
}

/** Ticked serials, in ticking order, whose device is listed and ready. */
export function batchCandidates(multi: readonly string[], devices: readonly Device[]): Device[] {
  const out: Device[] = [];
  for (const serial of multi) {
    const d = devices.find((x) => x.serial === serial && x.state === 'device');
    if (d) out.push(d);
  }
  return out;
}

/** The folder part of a file path (without its last separator), whichever separator the backend uses. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut < 0) return '';
  // A file at a root keeps the root's separator: "/x.png" is in "/", "C:\x.png" in "C:\".
  return cut === 0 || path[cut - 1] === ':' ? path.slice(0, cut + 1) : path.slice(0, cut);
}

/** Last path component, whichever separator the backend's platform uses. */
export function fileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1];
}
