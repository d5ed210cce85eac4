import type { Device, DeviceInfo, Session } from '../bridge/contract';
import type { OptionValues } from '../options/values';
import { deviceKey, findDevice } from './deviceKey';

/** Keeps a still-listed selection; else the first ready device; else the first entry; else none (by device key). */
export function pickSelection(devices: readonly Device[], current: string | null): string | null {
  if (findDevice(devices, current)) return current;
  const first = devices.find((d) => d.state === 'device') ?? devices[0];
  return first ? deviceKey(first) : null;
}

const LOG_LIMIT = 1200;
const LOG_KEEP = 900;

/**
 * How many lines the buffer holds after `added` more lines arrive at a buffer of
 * `length`, when before each line a buffer of more than 1,200 lines is cut to its
 * last 900. Each cut keeps a tail and each line goes to the end, so the result is
 * always the tail of old and new lines of this length.
 */
export function logLengthAfter(length: number, added: number): number {
  let n = length;
  let left = added;
  // Within one cycle the buffer grows from 900 (or less) to 1,201 lines.
  while (left > 0) {
    if (n > LOG_LIMIT) n = LOG_KEEP;
    const room = LOG_LIMIT + 1 - n;
    const step = Math.min(room, left);
    n += step;
    left -= step;
  }
  return n;
}

/**
 * Appends lines as if one by one: before each, a buffer of more than 1,200 lines
 * is cut to its last 900. A burst of any size costs one copy of at most 1,201.
 */
export function appendLogs<T>(logs: readonly T[], lines: readonly T[]): T[] {
  const keep = logLengthAfter(logs.length, lines.length);
  const fromNew = Math.min(keep, lines.length);
  const fromOld = keep - fromNew;
  const out = logs.slice(logs.length - fromOld);
  for (let i = lines.length - fromNew; i < lines.length; i++) out.push(lines[i]);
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

/** The running sessions on one phone, by its device key (a session knows its serial and server). */
export function runningOn(sessions: readonly Session[], key: string): Session[] {
  return sessions.filter((x) => x.running && deviceKey(x) === key);
}

/**
 * The title of a new session on a phone: the plain title for the first
 * running one, else "title (n)" with the smallest number no running session
 * on that phone carries (the plain title counts as 1).
 */
export function numberedTitle(base: string, key: string, sessions: readonly Session[]): string {
  const taken = new Set<number>();
  for (const x of runningOn(sessions, key)) {
    if (x.title === base) taken.add(1);
    else if (x.title.startsWith(`${base} (`) && x.title.endsWith(')')) {
      const n = Number(x.title.slice(base.length + 2, -1));
      if (Number.isInteger(n) && n > 0) taken.add(n);
    }
  }
  let n = 1;
  while (taken.has(n)) n += 1;
  return n === 1 ? base : `${base} (${n})`;
}

/** Ticked devices (by key), in ticking order, that are listed and ready. */
export function batchCandidates(multi: readonly string[], devices: readonly Device[]): Device[] {
  const out: Device[] = [];
  for (const key of multi) {
    const d = findDevice(devices, key);
    if (d?.state === 'device') out.push(d);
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
