// Which log rows to put in the document. Only the rows in and near the visible
// part of the log body are rendered; the rest are stood in for by two spacers
// whose heights are the sums of the rows' measured (or estimated) heights.
// Positions here are "content" positions: 0 is the top of the first row.

/** tops[i] is the top of row i; tops[n] is the height of all n rows. */
export function rowTops(heights: readonly number[]): number[] {
  const tops = new Array<number>(heights.length + 1);
  let y = 0;
  for (let i = 0; i < heights.length; i++) {
    tops[i] = y;
    y += heights[i];
  }
  tops[heights.length] = y;
  return tops;
}

/** The first row whose bottom lies below `y` (rows.length when none does). */
export function rowAt(tops: readonly number[], y: number): number {
  let lo = 0;
  let hi = tops.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid + 1] > y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

export interface Slice {
  start: number;
  end: number;
  /** Heights of the spacers above and below rows [start, end). */
  before: number;
  after: number;
}

/** Rows that meet [from, from + height), widened by `margin` pixels on both sides. */
export function rowsInView(tops: readonly number[], from: number, height: number, margin: number): Slice {
  const n = tops.length - 1;
  const start = Math.min(rowAt(tops, from - margin), n);
  const end = Math.max(start, Math.min(n, rowAt(tops, from + height + margin) + 1));
  return { start, end, before: tops[start], after: tops[n] - tops[end] };
}

/** A place in the log that stays put while rows come and go: a row and how far into it the view begins. */
export interface Anchor {
  seq: number;
  offset: number;
}

export function anchorAt(tops: readonly number[], seqs: readonly number[], y: number): Anchor | null {
  const i = rowAt(tops, y);
  return i < seqs.length ? { seq: seqs[i], offset: y - tops[i] } : null;
}

/**
 * Where the view must begin so that the anchor row stays where it was. When the
 * row has been cut away, the view begins at the oldest row still kept.
 */
export function positionOf(anchor: Anchor | null, tops: readonly number[], seqs: readonly number[]): number {
  if (anchor === null || seqs.length === 0) return 0;
  const i = indexOfSeq(seqs, anchor.seq);
  if (i < 0) return 0;
  return tops[i] + anchor.offset;
}

/** Sequence numbers grow along the rows, so a binary search finds one. */
export function indexOfSeq(seqs: readonly number[], seq: number): number {
  let lo = 0;
  let hi = seqs.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (seqs[mid] === seq) return mid;
    if (seqs[mid] < seq) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}
