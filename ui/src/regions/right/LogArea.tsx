import { Component } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { LogLine } from '../../bridge/contract';
import type { LogRow, LogStore } from '../../root/logStore';
import { anchorAt, positionOf, rowTops, rowsInView, type Anchor } from './logWindow';
import { visibleText } from '../../visibleText';
import { t } from '../../i18n';

// Geometry of the log body (see right.css): 10.5 px monospace at line height 1.55.
const LINE_HEIGHT = 10.5 * 1.55;
const CHAR_WIDTH = 10.5 * 0.6;
const PAD_TOP = 6;
const PAD_BOTTOM = 10;
const PAD_SIDES = 28;
/** Within this many pixels of the end the view counts as being at the end. */
const AT_END_SLACK = 4;

/** The rows of the store, taken at most once per animation frame however often they change. */
function useRowsPerFrame(log: LogStore): readonly LogRow[] {
  const [rows, setRows] = useState(log.rows());
  useEffect(() => {
    let frame = 0;
    const unsubscribe = log.subscribe(() => {
      if (frame === 0)
        frame = requestAnimationFrame(() => {
          frame = 0;
          setRows(log.rows());
        });
    });
    setRows(log.rows());
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
    };
  }, [log]);
  return rows;
}

/** A first guess until the row has been laid out: its text in columns, wrapped at the body's width. */
function estimatedHeight(line: LogLine, width: number): number {
  if (width <= PAD_SIDES) return LINE_HEIGHT;
  const columns = Math.max(1, Math.floor((width - PAD_SIDES) / CHAR_WIDTH));
  const chars = String(line.session_id).length + 2 + line.text.length;
  return LINE_HEIGHT * Math.max(1, Math.ceil(chars / columns));
}

/** One line of output; drawn once and left alone for as long as it stays in view. */
class Row extends Component<{ row: LogRow }> {
  shouldComponentUpdate(next: { row: LogRow }) {
    return next.row !== this.props.row;
  }
  render({ row }: { row: LogRow }) {
    const l = row.line;
    return (
      <div class={`log-line${l.stream === 'stderr' ? ' err' : ''}`}>
        <span class="sid">#{l.session_id}</span>
        {visibleText(l.text)}
      </div>
    );
  }
}

interface Scroller {
  /** The view follows new lines (it is at the end, or was sent there). */
  follow: boolean;
  /** Where a held view stands. */
  anchor: Anchor | null;
  /** Laid-out heights by sequence number, valid for `width`. */
  heights: Map<number, number>;
  width: number;
  /** The scroll offset this component set last; a scroll elsewhere is the user's. */
  setTop: number;
  /** The model of the last render, for turning a scroll offset into an anchor. */
  tops: number[];
  seqs: number[];
  start: number;
  top: number;
}

export function LogArea({ log, onClear }: { log: LogStore; onClear: () => void }) {
  const rows = useRowsPerFrame(log);
  const body = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState({ width: 0, height: 0 });
  const [following, setFollowing] = useState(true);
  const [, redraw] = useState(0);
  const sc = useRef<Scroller>({
    follow: true, anchor: null, heights: new Map(), width: 0, setTop: -1, tops: [0], seqs: [], start: 0, top: 0,
  }).current;

  const follow = (on: boolean, anchor: Anchor | null) => {
    sc.follow = on;
    sc.anchor = anchor;
    setFollowing(on);
  };

  if (box.width !== sc.width) {
    // Wrapped rows change height with the width: measure them again.
    sc.heights.clear();
    sc.width = box.width;
  }
  const seqs = rows.map((r) => r.seq);
  if (sc.heights.size > 2 * rows.length + 100) {
    // Forget the heights of rows that have been cut away.
    const oldest = seqs[0] ?? Infinity;
    for (const seq of sc.heights.keys()) if (seq < oldest) sc.heights.delete(seq);
  }
  const tops = rowTops(rows.map((r) => sc.heights.get(r.seq) ?? estimatedHeight(r.line, box.width)));
  const viewHeight = box.height || window.innerHeight;
  const content = tops[rows.length];
  const from = sc.follow
    ? Math.max(0, PAD_TOP + content + PAD_BOTTOM - viewHeight) - PAD_TOP
    : positionOf(sc.anchor, tops, seqs);
  // A following view moves only by new rows, drawn as they come; a held one
  // keeps a screenful above and below for the user's scrolling.
  const slice = rowsInView(tops, from, viewHeight, sc.follow ? 0 : viewHeight);
  sc.tops = tops;
  sc.seqs = seqs;
  sc.start = slice.start;
  sc.top = Math.max(0, from + PAD_TOP);

  // After every render: learn the drawn rows' real heights, then put the view in place.
  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    if (rows.length === 0) {
      // Nothing to measure or scroll (an empty body is at its top); reading
      // the layout here would force it during the page's first render.
      sc.setTop = 0;
      return;
    }
    let changed = false;
    const drawn = el.children;
    for (let k = 1; k < drawn.length - 1; k++) {
      const row = rows[sc.start + k - 1];
      const h = drawn[k].getBoundingClientRect().height;
      if (row && h > 0 && Math.abs(h - (sc.tops[sc.start + k] - sc.tops[sc.start + k - 1])) > 0.25) {
        sc.heights.set(row.seq, h);
        changed = true;
      }
    }
    el.scrollTop = sc.follow ? el.scrollHeight : sc.top;
    sc.setTop = el.scrollTop;
    if (changed) redraw((n) => n + 1);
  });

  useEffect(() => {
    const el = body.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => setBox({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const onScroll = () => {
    const el = body.current;
    if (!el || Math.abs(el.scrollTop - sc.setTop) < 1) return;
    const atEnd = el.scrollHeight - el.clientHeight - el.scrollTop <= AT_END_SLACK;
    follow(atEnd, atEnd ? null : anchorAt(sc.tops, sc.seqs, el.scrollTop - PAD_TOP));
    redraw((n) => n + 1);
  };
  // Leaving the end by wheel takes effect at once, before lines that arrive
  // in the same frame could pull the view back down. Passive, so that the
  // wheel never waits for the page.
  useEffect(() => {
    const el = body.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (e.deltaY < 0 && sc.follow && el.scrollTop > 0)
        follow(false, anchorAt(sc.tops, sc.seqs, el.scrollTop - PAD_TOP));
    };
    el.addEventListener('wheel', onWheel, { passive: true });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);
  const backToEnd = () => {
    follow(true, null);
    redraw((n) => n + 1);
  };
  const clear = () => {
    follow(true, null);
    onClear();
  };

  return (
    <div class="log-area">
      <div class="log-head">
        <span>{t('log.title')}</span>
        <span class="log-count">{rows.length}</span>
        <div class="spacer" />
        <button type="button" class="btn sm ghost" disabled={rows.length === 0} onClick={clear}>
          {t('log.clear')}
        </button>
      </div>
      <div class="log-body" ref={body} role="log" tabIndex={0} aria-label={t('log.title')} onScroll={onScroll}>
        {rows.length === 0 ? (
          <span class="log-wait">{t('log.waiting')}</span>
        ) : (
          [
            <div key="before" class="log-gap" style={{ height: `${slice.before}px` }} />,
            ...rows.slice(slice.start, slice.end).map((row) => <Row key={row.seq} row={row} />),
            <div key="after" class="log-gap" style={{ height: `${slice.after}px` }} />,
          ]
        )}
      </div>
      {!following && rows.length > 0 && (
        <button type="button" class="btn sm log-to-end" onClick={backToEnd}>
          {t('log.toEnd')}
        </button>
      )}
    </div>
  );
}
