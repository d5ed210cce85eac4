#pragma once
// Page side of the flood benchmark, run after the prelude (page_calls.js.h) as
// the body of an async function in the window's page. Every line comes from a
// simulated scrcpy session started by the same command the page's launch
// button sends, and what is measured is the page's own log view. Upper-case
// names are put in by the program (flood_page_script).
inline constexpr const char* kFloodPage = R"JS(
const settle = (ms) => new Promise((r) => setTimeout(r, ms));
const leftOut = (text) => Number(/^… 已省略 (\d+) 行$/.exec(text)?.[1] ?? 0);
const cpu = async () => call('bench_cpu', {});

// One session printing `count` numbered lines, `perSecond` of them a second
// or as fast as it can, followed in the page until its last line shows. With
// `stopAfter`, it is stopped once that many lines reached the page instead.
// Rates (the session's lines, shown or counted as left out, per second) and
// frame gaps count from the arrival of its first line to its last line on
// screen: what the page does for a new session is over by then (the first
// line comes a second after the start).
async function session(tag, count, { perSecond = 0, stopAfter = 0, limitMs = 300000 } = {}) {
  const repeat = { stream: 'stdout', text: tag, count, numbered: true };
  if (perSecond) repeat.per_second = perSecond;
  const scenario = { default: { delay_ms: 1000, repeat, wait: stopAfter > 0, exit: 0 } };
  await call('bench_scenario', { scenario: JSON.stringify(scenario) });
  await call('clear_sessions', {});
  let delivered = 0, omitted = 0, firstLine = 0, allIn = 0, exitAt = 0, batches = 0, handlersMs = 0;
  k.events = (items) => {
    const t = performance.now();
    pageEvents.call(k, items);
    handlersMs += performance.now() - t;
    batches++;
    for (const it of items) {
      if (it.event === 'scrcpy-exit') { exitAt ||= performance.now(); continue; }
      const text = it.event === 'scrcpy-log' ? it.payload?.text ?? '' : '';
      if (text.startsWith(tag + ' ') && delivered++ === 0) firstLine = performance.now();
      omitted += leftOut(text);
    }
    if (delivered + omitted === count) allIn ||= performance.now();
  };
  const frames = watchFrames();
  const cpuBefore = await cpu();
  const start = performance.now();
  const launched = await call('launch_scrcpy', { serial: 'bench', args: [], title: tag });
  const lastText = `#${launched?.id}${tag} ${count}`;
  let shown = 0, stopDelayMs = -1;
  const deadline = performance.now() + limitMs;
  if (stopAfter) {
    while (launched?.id !== undefined && delivered < stopAfter && !exitAt && performance.now() < deadline) await settle(2);
    const stopAt = performance.now();
    await call('stop_session', { id: launched?.id ?? 0 });
    while (!exitAt && performance.now() < deadline) await settle(2);
    if (exitAt) stopDelayMs = exitAt - stopAt;
  } else {
    while (launched?.id !== undefined && performance.now() < deadline) {
      await frame();
      const rows = body().querySelectorAll('.log-line');
      if (rows.length && rows[rows.length - 1].textContent === lastText) { shown = performance.now(); break; }
    }
    while (!exitAt && performance.now() < deadline) await settle(5);
  }
  const worstFrameMs = frames.stop(firstLine);
  k.events = pageEvents;
  const cpuAfter = await cpu();
  const seconds = (shown - firstLine) / 1000;
  const rows = [...body().querySelectorAll('.log-line')];
  return { tag, count, perSecond, launchAnswer: launched, shown: shown > 0, seconds, delivered, omitted,
           linesPerSecond: shown ? count / seconds : 0, worstFrameMs,
           lastLineAfterAllInMs: shown && allIn ? shown - allIn : -1,
           exitAfterStartS: exitAt ? (exitAt - start) / 1000 : -1, lastRow: rows.at(-1)?.textContent ?? '',
           batches, handlersMs, stopDelayMs, linesBeforeStop: delivered,
           cpuApp: cpuAfter.app - cpuBefore.app, cpuWeb: cpuAfter.web - cpuBefore.web, cpuX: cpuAfter.x - cpuBefore.x };
}
const keptUp = (r) => r.shown && r.omitted === 0 && r.worstFrameMs <= GAP_LIMIT_MS;

await call('shell:listen', { event: 'scrcpy-log' });
await call('shell:listen', { event: 'scrcpy-exit' });
await settle(SETTLE_MS);
const idle = await call('bench_memory', {});
const quiet = watchFrames();
await settle(2000);
const quietWorstFrameMs = quiet.stop();

// Rounds of a session printing as fast as it can.
await session('warm', 20000);
const rounds = [];
for (let r = 0; r < ROUNDS; r++) rounds.push(await session(`round${r}`, ROUND_LINES));
await settle(3000);
const afterRounds = await call('bench_memory', {});

// The highest steady rate the page keeps up with: doubling the rate until it
// no longer does, then halving the interval between the last rate that kept
// up and the first that did not.
const probes = [];
let good = null, bad = null;
for (let rate = 250; rate <= 640000 && !bad; rate *= 2) {
  const r = await session(`paced${probes.length}`, rate * PROBE_SECONDS, { perSecond: rate });
  probes.push(r);
  if (keptUp(r)) good = r; else bad = r;
}
for (let step = 0; step < 3 && good && bad; step++) {
  const rate = Math.round((good.perSecond + bad.perSecond) / 2);
  const r = await session(`paced${probes.length}`, rate * PROBE_SECONDS, { perSecond: rate });
  probes.push(r);
  if (keptUp(r)) good = r; else bad = r;
}

// A whole big flood, with the process tree's peak memory, then settled.
await settle(3000);
await call('bench_peak_start', {});
const big = await session('flood', BIG_LINES, { limitMs: 600000 });
for (let i = 0; i < 30; i++) await frame();
await call('bench_peak_end', {});
await settle(3000);
const afterBig = await call('bench_memory', {});

// A big flood stopped soon after its first lines reached the page.
const stopped = await session('stopped', BIG_LINES, { stopAfter: 1000, limitMs: 60000 });
k.settle = pageSettle;
return { idle, quietWorstFrameMs, rounds, afterRounds, probes, good, big, afterBig, stopped };
)JS";
