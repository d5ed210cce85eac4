import { describe, expect, it } from 'vitest';
import type { LogLine } from '../bridge/contract';
import {
  appendLogs, batchCandidates, launchTitle, markEnded, mergePoll, numberedTitle, pickSelection,
} from './rules';
import { dev, sess } from '../testing/fakeApi';

describe('selection after a refresh', () => {
  it.each([
    ['keeps a listed selection, even offline', [dev('A'), dev('B', 'offline')], 'B', 'B'],
    ['falls back to the first ready device', [dev('A', 'offline'), dev('B'), dev('C')], 'gone', 'B'],
    ['takes the first entry when none is ready', [dev('A', 'unauthorized'), dev('B', 'offline')], null, 'A'],
    ['selects nothing in an empty list', [], 'A', null],
  ])('%s', (_, devices, current, expected) => {
    expect(pickSelection(devices, current)).toBe(expected);
  });
});

describe('log buffer', () => {
  const lines = (n: number, from = 0): LogLine[] =>
    Array.from({ length: n }, (_, i) => ({ session_id: 1, stream: 'stdout', text: String(from + i) }));

  it('the 1,202nd line leaves the last 900 old lines and the new one', () => {
    const out = appendLogs(lines(1201), lines(1, 1201));
    expect(out).toHaveLength(901);
    expect(out[0].text).toBe('301');
    expect(out[900].text).toBe('1201');
  });

  it('applies the cut per line within a batch, as if the lines came one by one', () => {
    let oneByOne: LogLine[] = [];
    for (const l of lines(2500)) oneByOne = appendLogs(oneByOne, [l]);
    expect(appendLogs([], lines(2500))).toEqual(oneByOne);
    expect(oneByOne.length).toBeLessThanOrEqual(1201);
  });

  it.each([
    [0, 1], [1, 300], [899, 302], [900, 301], [1200, 1], [1201, 1], [1201, 2500], [1000, 99_999],
  ])('a batch of %#: %i old lines and %i new ones ends as if the lines came one by one', (old, added) => {
    let oneByOne = lines(old);
    for (const l of lines(added, old)) oneByOne = appendLogs(oneByOne, [l]);
    expect(appendLogs(lines(old), lines(added, old))).toEqual(oneByOne);
  });

  it('does not touch the old buffer', () => {
    const old = lines(3);
    appendLogs(old, lines(1));
    expect(old).toHaveLength(3);
  });
});

describe('session list', () => {
  it('keeps the current list when count and running flags match by position', () => {
    const cur = [sess(1, true, 'x'), sess(2, false)];
    expect(mergePoll(cur, [sess(7, true, 'y'), sess(8, false)])).toBe(cur);
  });

  it.each([
    ['a flag differs', [sess(1, false), sess(2, false)]],
    ['the count differs', [sess(1, true)]],
    ['same flags, other positions', [sess(2, false), sess(1, true)]],
  ])('takes the poll when %s', (_, polled) => {
    expect(mergePoll([sess(1, true), sess(2, false)], polled)).toBe(polled);
  });

  it('markEnded ends every entry with the id and nothing else', () => {
    expect(markEnded([sess(1), sess(2), sess(1)], 1).map((s) => s.running)).toEqual([false, true, false]);
  });
});

describe('launch helpers', () => {
  const info = { model: 'Pixel' } as never;
  it.each([
    ['window title wins', { '--window-title': '我的手机' }, info, '我的手机'],
    ['then the model', {}, info, 'Pixel'],
    ['an empty title is skipped', { '--window-title': '' }, info, 'Pixel'],
    ['then the serial', {}, null, 'SER'],
    ['an empty model is skipped', {}, { model: '' } as never, 'SER'],
  ])('title: %s', (_, values, inf, title) => {
    expect(launchTitle(values, inf, 'SER')).toBe(title);
  });

  const on = (serial: string, title: string, running = true) => ({ ...sess(1, running, title), serial });
  it.each([
    ['the first session on a phone keeps the plain title', [on('X', 'Pixel')], 'Pixel'],
    ['the second is numbered 2', [on('S', 'Pixel')], 'Pixel (2)'],
    ['the third takes the next free number', [on('S', 'Pixel'), on('S', 'Pixel (2)')], 'Pixel (3)'],
    ['a number freed by an end is taken again', [on('S', 'Pixel'), on('S', 'Pixel (3)')], 'Pixel (2)'],
    ['ended sessions do not count', [on('S', 'Pixel', false)], 'Pixel'],
    ['the plain title is free again when the first ended', [on('S', 'Pixel (2)')], 'Pixel'],
    ['other titles on the phone are not numbers', [on('S', 'Pixel (x)'), on('S', 'Pixel (0)')], 'Pixel'],
  ])('%s', (_, sessions, title) => {
    expect(numberedTitle('Pixel', 'S', sessions)).toBe(title);
  });

  it('batch candidates are ticked ready devices in ticking order', () => {
    const devices = [dev('A'), dev('B', 'offline'), dev('C')];
    expect(batchCandidates(['C', 'B', 'X', 'A'], devices).map((d) => d.serial)).toEqual(['C', 'A']);
  });
});
