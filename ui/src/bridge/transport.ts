import { t } from '../i18n';
// Page side of the page ⇄ backend transport.
//
// Wire format (shared with the native shells):
//   page → native   one JSON text {"id": n, "cmd": "name", "args": {...}} posted to
//                   window.webkit.messageHandlers.kestrix (WebKitGTK) or
//                   window.chrome.webview (WebView2);
//   native → page   window.__kestrix.settle(id, ok, value): value is the command's
//                   JSON value when ok, else the plain error text;
//   events          window.__kestrix.events([{event, payload}, ...]) in order.
// Commands named "shell:*" are served by the shell itself (event subscription,
// pickers), never by the command table.
//
// A mock backend (see mock.ts) can be plugged in under the same functions.
//
// invoke and listen take only the names the contract (contract.ts, written
// from the backend's command table) lists, with its argument and payload
// types: a wrong name, key or payload is a type error.

import type { ArgsOf, CommandName, EventName, Events, ResultOf } from './contract';

export type Unlisten = () => void;

export interface Backend {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Ask the backend to deliver an event by name; resolves once it stands. */
  subscribe(event: EventName): Promise<void>;
}

interface EventItem {
  event: string;
  payload: unknown;
}

interface NativeHooks {
  settle(id: number, ok: boolean, value: unknown): void;
  events(items: EventItem[]): void;
}

declare global {
  interface Window {
    __kestrix?: NativeHooks;
    webkit?: { messageHandlers?: Record<string, { postMessage(message: string): void } | undefined> };
    chrome?: { webview?: { postMessage(message: string): void } };
  }
}

type Handler = (payload: unknown) => void;

const pending = new Map<number, { resolve(v: unknown): void; reject(e: unknown): void }>();
const handlers = new Map<string, Set<Handler>>();
const subscribed = new Map<string, Promise<void>>();
let nextId = 1;
let backend: Backend | null = null;

function post(message: string): boolean {
  const gtk = window.webkit?.messageHandlers?.kestrix;
  if (gtk) {
    gtk.postMessage(message);
    return true;
  }
  const webview = window.chrome?.webview;
  if (webview) {
    webview.postMessage(message);
    return true;
  }
  return false;
}

const nativeBackend: Backend = {
  invoke(cmd, args) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      if (!post(JSON.stringify({ id, cmd, args }))) {
        pending.delete(id);
        reject(t('bridge.unavailable'));
      }
    });
  },
  async subscribe(event) {
    const args: ArgsOf<'shell:listen'> = { event };
    await nativeBackend.invoke('shell:listen' satisfies CommandName, args);
  },
};

/** Delivers events to the page's listeners; also used by the mock backend. */
export function deliverEvents(items: EventItem[]): void {
  for (const item of items) {
    const set = handlers.get(item.event);
    if (!set) continue;
    for (const handler of [...set]) {
      try {
        handler(item.payload);
      } catch (e) {
        console.error(e);
      }
    }
  }
}

window.__kestrix = {
  settle(id, ok, value) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (ok) entry.resolve(value);
    else entry.reject(value);
  },
  events: deliverEvents,
};

/** Replaces the native backend (the mock bridge installs itself here). */
export function setBackend(b: Backend | null): void {
  backend = b;
  subscribed.clear();
}

function current(): Backend {
  return backend ?? nativeBackend;
}

/** The arguments of a call: left out when the command takes none, or only keys that may be left out. */
export type InvokeArgs<C extends CommandName> = Record<string, never> extends ArgsOf<C> ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];

export function invoke<C extends CommandName>(cmd: C, ...[args]: InvokeArgs<C>): Promise<ResultOf<C>> {
  return current().invoke(cmd, (args ?? {}) as Record<string, unknown>) as Promise<ResultOf<C>>;
}

/**
 * Subscribes to a backend event; resolves, once the subscription stands, to an
 * unsubscribe function. The payload is typed by the contract; the backend is
 * trusted but not relied on, so handlers that act on it check it (guards.ts).
 */
export async function listen<E extends EventName>(event: E, handler: (payload: Events[E]) => void): Promise<Unlisten> {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  const h = handler as Handler;
  set.add(h);
  let ready = subscribed.get(event);
  if (!ready) {
    ready = current().subscribe(event);
    subscribed.set(event, ready);
  }
  try {
    await ready;
  } catch (e) {
    set.delete(h);
    subscribed.delete(event);
    throw e;
  }
  return () => {
    set.delete(h);
  };
}
