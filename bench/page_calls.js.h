#pragma once
// Page-side prelude for the window benchmarks' scripts, run as the body of an
// async function in the window's page. `call` posts a command with an id far
// above the page's own and resolves with its answer; the page's own calls and
// answers pass through untouched (`pageSettle`, `pageEvents` restore them).
// `watchFrames()` records the gaps between animation frames until its
// `stop(since)`, which answers the worst gap in ms among the frames that began
// at or after `since` (a performance.now() time; all of them by default).
inline constexpr const char* kPageCalls = R"JS(
const k = window.__kestrix;
const post = (m) => window.webkit.messageHandlers.kestrix.postMessage(m);
const pending = new Map();
const pageSettle = k.settle, pageEvents = k.events;
let nextId = 1e12;
k.settle = (id, ok, value) => {
  const p = pending.get(id);
  if (!p) return pageSettle.call(k, id, ok, value);
  pending.delete(id);
  p(value);
};
const call = (cmd, args) => new Promise((resolve) => {
  const id = nextId++;
  pending.set(id, resolve);
  post(JSON.stringify({ id, cmd, args }));
});
const frame = () => new Promise((r) => requestAnimationFrame(r));
const body = () => document.querySelector('.log-body');
const watchFrames = () => {
  const frames = [];
  let running = true, prev = performance.now();
  const onFrame = (t) => { frames.push([prev, t - prev]); prev = t; if (running) requestAnimationFrame(onFrame); };
  requestAnimationFrame(onFrame);
  return { stop: (since = 0) => {
    running = false;
    return Math.max(0, ...frames.slice(1).filter(([begun]) => begun >= since).map(([, gap]) => gap));
  } };
};
)JS";
