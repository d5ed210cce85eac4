import { describe, expect, it } from 'vitest';
import { anchorAt, indexOfSeq, positionOf, rowAt, rowsInView, rowTops } from './logWindow';

// Five rows: heights 10, 20, 10, 30, 10 → tops 0, 10, 30, 40, 70, end 80.
const tops = rowTops([10, 20, 10, 30, 10]);
const seqs = [11, 12, 13, 14, 15];

describe('log rows in view', () => {
  it('sums heights into tops', () => {
    expect(tops).toEqual([0, 10, 30, 40, 70, 80]);
  });

  it.each([
    ['above the first row', -5, 0],
    ['the top edge of a row belongs to it', 10, 1],
    ['inside a tall row', 55, 3],
    ['the bottom edge of a row belongs to the next', 30, 2],
    ['past the last row', 80, 5],
  ])('rowAt: %s', (_, y, row) => {
    expect(rowAt(tops, y)).toBe(row);
  });

  it.each([
    ['the whole list fits', 0, 100, 0, { start: 0, end: 5, before: 0, after: 0 }],
    ['a window in the middle', 31, 20, 0, { start: 2, end: 4, before: 30, after: 10 }],
    ['widened by a margin', 31, 20, 15, { start: 1, end: 4, before: 10, after: 10 }],
    ['the end of the list', 60, 20, 0, { start: 3, end: 5, before: 40, after: 0 }],
  ])('rowsInView: %s', (_, from, height, margin, slice) => {
    expect(rowsInView(tops, from, height, margin)).toEqual(slice);
  });

  it('an empty list has an empty slice', () => {
    expect(rowsInView(rowTops([]), 0, 100, 100)).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });
});

describe('a held view', () => {
  it('stays on its row when older rows are cut and newer ones added', () => {
    const anchor = anchorAt(tops, seqs, 45);
    expect(anchor).toEqual({ seq: 14, offset: 5 });
    // Rows 11 and 12 cut, 16 and 17 added; row 14 now starts at 10.
    const after = rowTops([10, 30, 10, 10, 10]);
    expect(positionOf(anchor, after, [13, 14, 15, 16, 17])).toBe(15);
  });

  it('follows a change of height above it', () => {
    const anchor = anchorAt(tops, seqs, 72);
    expect(positionOf(anchor, rowTops([10, 50, 10, 30, 10]), seqs)).toBe(102);
  });

  it.each([
    ['its row was cut', { seq: 12, offset: 3 }, [13, 14, 15]],
    ['the log was cleared', { seq: 12, offset: 3 }, []],
    ['it had no row', null, [13, 14, 15]],
  ])('goes to the oldest row when %s', (_, anchor, kept) => {
    expect(positionOf(anchor, rowTops(kept.map(() => 10)), kept)).toBe(0);
  });

  it('finds sequence numbers by halving', () => {
    expect([11, 13, 15, 10, 16].map((s) => indexOfSeq(seqs, s))).toEqual([0, 2, 4, -1, -1]);
  });
});
