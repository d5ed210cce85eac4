import { describe, expect, it } from 'vitest';
import {
  loadDarkTheme, loadRecent, loadValues, pushRecent, removeRecent, saveTheme, saveValues,
} from './storage';

function memoryStore(init: Record<string, string> = {}) {
  const data = new Map(Object.entries(init));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

const throwing = {
  getItem: (): string | null => {
    throw new Error('denied');
  },
  setItem: (): void => {
    throw new Error('quota');
  },
};

describe('stored values and theme', () => {
  it.each([
    ['absent', undefined, {}],
    ['not JSON', '{oops', {}],
    ['an array', '["a"]', {}],
    ['a string', '"x"', {}],
    ['null', 'null', {}],
    ['an object', '{"--otg":true,"-m, --max-size":"0","--s":false}', { '--otg': true, '-m, --max-size': '0', '--s': false }],
    ['an object with foreign members', '{"a":1,"b":null,"c":{},"d":"ok"}', { d: 'ok' }],
    ['the old bare --tcpip, now a switch', '{"--tcpip":"__BARE__"}', { '--tcpip': true }],
    ['an old --tcpip address, which scrcpy refuses beside -s', '{"--tcpip":"+192.168.1.5"}', {}],
  ])('loadValues with %s', (_, text, expected) => {
    const store = memoryStore(text === undefined ? {} : { 'kx.values': text });
    expect(loadValues(store)).toEqual(expected);
  });

  it('round-trips values and theme', () => {
    const store = memoryStore();
    saveValues({ '--otg': true }, store);
    saveTheme(true, store);
    expect(store.data.get('kx.values')).toBe('{"--otg":true}');
    expect([loadValues(store), loadDarkTheme(store)]).toEqual([{ '--otg': true }, true]);
    saveTheme(false, store);
    expect(store.data.get('kx.theme')).toBe('light');
  });

  it.each([['Dark'], ['dark '], ['light'], ['']])('theme %j is light', (text) => {
    expect(loadDarkTheme(memoryStore({ 'kx.theme': text }))).toBe(false);
  });

  it('survives a store that throws on every access, and a missing store', () => {
    expect(loadValues(throwing)).toEqual({});
    expect(loadRecent(throwing)).toEqual([]);
    expect(loadDarkTheme(throwing)).toBe(false);
    expect(() => saveValues({ a: true }, throwing)).not.toThrow();
    expect(() => saveTheme(true, throwing)).not.toThrow();
    expect(pushRecent('a:1', throwing)).toEqual(['a:1']);
    expect(removeRecent('a:1', null)).toEqual([]);
  });
});

describe('recent addresses', () => {
  const list = (n: number) => Array.from({ length: n }, (_, i) => `10.0.0.${i}:5555`);

  it('moves an existing address to the front without duplicating it', () => {
    const store = memoryStore({ 'kx.recent': JSON.stringify(['a', 'b', 'c', 'd']) });
    expect(pushRecent('c', store)).toEqual(['c', 'a', 'b', 'd']);
    expect(loadRecent(store)).toEqual(['c', 'a', 'b', 'd']);
  });

  it('keeps at most 8 on push, dropping the oldest', () => {
    const store = memoryStore({ 'kx.recent': JSON.stringify(list(8)) });
    const out = pushRecent('new', store);
    expect(out).toEqual(['new', ...list(7)]);
    expect(JSON.parse(store.data.get('kx.recent')!)).toEqual(out);
  });

  it('removal rewrites the whole list, uncapped, and compares texts exactly', () => {
    const store = memoryStore({ 'kx.recent': JSON.stringify([...list(10), ' 10.0.0.1:5555']) });
    expect(removeRecent('10.0.0.1:5555', store)).toHaveLength(10);
    expect(removeRecent('absent', store)).toHaveLength(10);
    expect(loadRecent(store)).toContain(' 10.0.0.1:5555');
  });

  it.each([['{}'], ['"a"'], ['nope']])('a stored %s reads as empty', (text) => {
    expect(loadRecent(memoryStore({ 'kx.recent': text }))).toEqual([]);
  });
});
