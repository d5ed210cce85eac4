import type { Lang } from './i18n';
import type { OptionValue, OptionValues } from './options/values';

// Every access to local storage is guarded: a store that throws (disabled,
// full, private mode) or holds foreign data must never break the page. Failed
// reads give the empty value; failed writes are dropped silently.

const VALUES_KEY = 'kx.values';
const RECENT_KEY = 'kx.recent';
const THEME_KEY = 'kx.theme';
const CLOSE_KEY = 'kx.closeChoice';
const LANG_KEY = 'kx.lang';
const RECENT_CAP = 8;

type Store = Pick<Storage, 'getItem' | 'setItem'>;

function defaultStore(): Store | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function read(key: string, store: Store | null): string | null {
  try {
    return store ? store.getItem(key) : null;
  } catch {
    return null;
  }
}

function write(key: string, text: string, store: Store | null): void {
  try {
    store?.setItem(key, text);
  } catch {
    // ignored on purpose: the in-memory state carries on
  }
}

function readJson(key: string, store: Store | null): unknown {
  const text = read(key, store);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The stored values; members that are neither booleans nor texts are dropped. */
export function loadValues(store: Store | null = defaultStore()): OptionValues {
  const data = readJson(VALUES_KEY, store);
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return {};
  const values: Record<string, OptionValue> = {};
  for (const [key, value] of Object.entries(data)) {
    if (typeof value === 'boolean' || typeof value === 'string') values[key] = value;
  }
  // "--tcpip" once took an address, which scrcpy refuses beside the -s every
  // launch carries: its bare form is now the switch, an address is dropped.
  if (typeof values['--tcpip'] === 'string') {
    if (values['--tcpip'] === '__BARE__') values['--tcpip'] = true;
    else delete values['--tcpip'];
  }
  return values;
}

export function saveValues(values: OptionValues, store: Store | null = defaultStore()): void {
  write(VALUES_KEY, JSON.stringify(values), store);
}

/** Recent wireless addresses, most recent first; non-text entries are dropped. */
export function loadRecent(store: Store | null = defaultStore()): string[] {
  const data = readJson(RECENT_KEY, store);
  if (!Array.isArray(data)) return [];
  return data.filter((a): a is string => typeof a === 'string');
}

export function pushRecent(addr: string, store: Store | null = defaultStore()): string[] {
  const list = [addr, ...loadRecent(store).filter((a) => a !== addr)].slice(0, RECENT_CAP);
  write(RECENT_KEY, JSON.stringify(list), store);
  return list;
}

export function removeRecent(addr: string, store: Store | null = defaultStore()): string[] {
  const list = loadRecent(store).filter((a) => a !== addr);
  write(RECENT_KEY, JSON.stringify(list), store);
  return list;
}

export function loadDarkTheme(store: Store | null = defaultStore()): boolean {
  return read(THEME_KEY, store) === 'dark';
}

export function saveTheme(dark: boolean, store: Store | null = defaultStore()): void {
  write(THEME_KEY, dark ? 'dark' : 'light', store);
}

/** What closing the window with sessions running does: ask each time, keep them running, or stop them all. */
export type CloseChoice = 'ask' | 'keep' | 'stop';

export function loadCloseChoice(store: Store | null = defaultStore()): CloseChoice {
  const text = read(CLOSE_KEY, store);
  return text === 'keep' || text === 'stop' ? text : 'ask';
}

export function saveCloseChoice(choice: CloseChoice, store: Store | null = defaultStore()): void {
  write(CLOSE_KEY, choice, store);
}

/** The chosen language; Chinese unless English was chosen. */
export function loadLang(store: Store | null = defaultStore()): Lang {
  return read(LANG_KEY, store) === 'en' ? 'en' : 'zh';
}

export function saveLang(lang: Lang, store: Store | null = defaultStore()): void {
  write(LANG_KEY, lang, store);
}
