import { afterEach, describe, expect, it, vi } from 'vitest';
import { guarded, isExitNotice, isLogLine, sessionList } from './guards';
import { folderOf } from '../root/rules';
import { tabAfterKey } from '../regions/options/GroupTabs';
import { sess } from '../testing/fakeApi';

afterEach(() => vi.restoreAllMocks());

describe('malformed backend records are dropped with a warning', () => {
  const bad = [null, undefined, 5, 'text', [], {}];
  it.each([
    ['scrcpy-log', isLogLine, { session_id: 1, stream: 'stderr', text: 'x' }, [...bad, { session_id: '1', stream: 'stdout', text: 'x' }, { session_id: 1, stream: 'stdout', text: null }]],
    ['scrcpy-exit', isExitNotice, { session_id: 1, code: 0, reason: 'exited', signal: null }, [...bad, { session_id: 1 }, { session_id: 1, code: '1', reason: 'exited', signal: null }, { session_id: 1.5, code: 0, reason: 'exited', signal: null }, { session_id: 1, code: 0 }, { session_id: 1, code: 0, reason: 'crashed', signal: null }, { session_id: 1, code: 137, reason: 'killed', signal: '9' }]],
  ] as const)('%s', (event, check, good, wrong) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const seen: unknown[] = [];
    const handler = guarded(event, check as (v: unknown) => v is unknown, (p) => seen.push(p));
    for (const w of wrong) handler(w);
    handler(good);
    expect(seen).toEqual([good]);
    expect(warn).toHaveBeenCalledTimes(wrong.length);
  });

  it('a session list keeps its good entries; a non-list is a failed call', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(sessionList([sess(1), null, { ...sess(2), running: 'yes' }, sess(3)]).map((s) => s.id)).toEqual([1, 3]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(sessionList([])).toEqual([]);
    expect(() => sessionList(null)).toThrow();
  });
});

describe('folderOf', () => {
  it.each([
    ['/home/u/Pictures/Kestrix/a.png', '/home/u/Pictures/Kestrix'],
    ['D:\\scrcpy\\shots\\a.png', 'D:\\scrcpy\\shots'],
    ['C:\\a.png', 'C:\\'],
    ['/a.png', '/'],
    ['a.png', ''],
  ])('%j is in %j', (path, dir) => expect(folderOf(path)).toBe(dir));
});

describe('option group tabs and the keyboard', () => {
  it.each([
    ['connect', 'ArrowRight', 'video'],
    ['connect', 'ArrowLeft', 'misc'],
    ['misc', 'ArrowRight', 'connect'],
    ['video', 'ArrowUp', 'connect'],
    ['video', 'End', 'misc'],
    ['misc', 'Home', 'connect'],
    ['video', 'Tab', null],
    ['video', 'a', null],
  ])('from %s, %s leads to %s', (from, key, to) => expect(tabAfterKey(from, key)).toBe(to));
});
