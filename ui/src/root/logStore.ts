import type { LogLine } from '../bridge/contract';
import { appendLogs } from './rules';

/** A buffered line with its running number: the number is the row's identity on screen. */
export interface LogRow {
  seq: number;
  line: LogLine;
}

export interface LogStore {
  /** The buffered rows, oldest first; a new array after every change. */
  rows(): readonly LogRow[];
  /** Takes one line; lines taken in the same task are applied together. */
  push(line: LogLine): void;
  clear(): void;
  /** Called after every change of rows (once per applied batch). */
  subscribe(listener: () => void): () => void;
}

/**
 * The log lives apart from the root's other state: a flood of lines changes
 * only this store, so nothing but the log view hears of it.
 */
export function createLogStore(): LogStore {
  let rows: LogRow[] = [];
  let nextSeq = 1;
  let pending: LogLine[] = [];
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const l of [...listeners]) l();
  };

  // Events come in batches within one task; a microtask sees the whole batch.
  function applyPending(): void {
    const lines = pending;
    pending = [];
    const first = nextSeq;
    nextSeq += lines.length;
    // Only lines that survive the cut get a row; the numbers still count every line.
    const kept = appendLogs(rows as readonly (LogRow | number)[], lines.map((_, i) => first + i));
    rows = kept.map((r) => (typeof r === 'number' ? { seq: r, line: lines[r - first] } : r));
    notify();
  }

  return {
    rows: () => rows,
    push(line) {
      pending.push(line);
      if (pending.length === 1) queueMicrotask(applyPending);
    },
    clear() {
      rows = [];
      notify();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
