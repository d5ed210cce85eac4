// How the page's log keeps up with a flood of console lines, in Chromium with
// the mock backend. Lines are delivered the way the window's event pump does
// it: batches of events, one batch per task, the next as soon as the page is
// free again. Prints figures; never fails.
//
//   node bench/log_flood.mjs [lines per round] [rounds]
import { existsSync } from 'node:fs';
import { DIST, startBrowser } from '../tests/e2e/harness.mjs';

const LINES = Number(process.argv[2] ?? 100_000);
const ROUNDS = Number(process.argv[3] ?? 3);
const MEMORY_LINES = 1_000_000;
const BATCH = 1000;

if (!existsSync(`${DIST}/index.html`)) {
  console.log('log flood (Chromium): skipped, the page is not built (npm run build)');
  process.exit(0);
}

// Runs in the page: floods `count` lines and reports what the page made of them.
async function flood([count, batch, tag]) {
  const body = document.querySelector('.log-body');
  const lastText = `#7${tag} ${count - 1}`;
  const gaps = [];
  let longest = 0;
  const longTasks = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
  });
  longTasks.observe({ type: 'longtask' });
  let running = true;
  let prev = performance.now();
  const onFrame = (t) => {
    gaps.push(t - prev);
    prev = t;
    if (running) requestAnimationFrame(onFrame);
  };
  requestAnimationFrame(onFrame);
  const start = performance.now();
  let floodEnd = 0;
  await new Promise((done) => {
    const channel = new MessageChannel();
    let sent = 0;
    channel.port1.onmessage = () => {
      const n = Math.min(batch, count - sent);
      const items = new Array(n);
      for (let k = 0; k < n; k++)
        items[k] = { event: 'scrcpy-log', payload: { session_id: 7, stream: k % 9 ? 'stdout' : 'stderr', text: `${tag} ${sent + k}` } };
      window.__kestrix.events(items);
      sent += n;
      if (sent < count) channel.port2.postMessage(0);
      else {
        floodEnd = performance.now();
        done();
      }
    };
    channel.port2.postMessage(0);
  });
  // The last line counts as shown once it is in the document after a frame.
  const shown = await new Promise((done) => {
    const check = () => {
      const rows = body.querySelectorAll('.log-line');
      if (rows.length && rows[rows.length - 1].textContent === lastText) done(performance.now());
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
  running = false;
  longTasks.disconnect();
  return {
    linesPerSecond: count / ((shown - start) / 1000),
    worstFrameMs: Math.max(...gaps.slice(1)),
    lastLineAfterEndMs: shown - floodEnd,
    longestTaskMs: longest,
    drawnRows: body.querySelectorAll('.log-line').length,
  };
}

const stats = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));
  return `min ${f(v[0])}  median ${f(v[Math.floor(v.length / 2)])}  max ${f(v[v.length - 1])}`;
};

const b = await startBrowser();
try {
  const page = await b.openFresh('mock');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const memory = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
    return { heap: m.JSHeapUsedSize, nodes: m.Nodes };
  };
  // One unmeasured round warms the page up.
  await page.evaluate(flood, [20_000, BATCH, 'warm']);
  const rounds = [];
  for (let r = 0; r < ROUNDS; r++) rounds.push(await page.evaluate(flood, [LINES, BATCH, `round${r}`]));
  const before = await memory();
  const big = await page.evaluate(flood, [MEMORY_LINES, BATCH, 'million']);
  await page.waitForTimeout(1000);
  const afterBig = await memory();

  console.log(`log flood in Chromium (?mock), ${LINES} lines a round in batches of ${BATCH}, ${ROUNDS} rounds`);
  console.log(`  lines per second shown    ${stats(rounds.map((r) => r.linesPerSecond))}   (goal >= 150000)`);
  console.log(`  worst frame gap, ms       ${stats(rounds.map((r) => r.worstFrameMs))}   (goal <= 50)`);
  console.log(`  last line after end, ms   ${stats(rounds.map((r) => r.lastLineAfterEndMs))}   (goal <= 100)`);
  console.log(`  longest task, ms          ${stats(rounds.map((r) => r.longestTaskMs))}`);
  console.log(`  rows in the document      ${stats(rounds.map((r) => r.drawnRows))}`);
  console.log(
    `  ${MEMORY_LINES} lines: ${big.linesPerSecond.toFixed(0)} lines/s, worst frame ${big.worstFrameMs.toFixed(1)} ms; ` +
      `JS heap after/before ${(afterBig.heap / before.heap).toFixed(2)} (${(before.heap / 1e6).toFixed(1)} → ` +
      `${(afterBig.heap / 1e6).toFixed(1)} MB), DOM nodes ${before.nodes} → ${afterBig.nodes}   (goal: ratio <= 1.1)`,
  );
  await page.close();
} finally {
  await b.close();
}
