#pragma once
// Page-side script, run as the body of an async function once the page has
// its first answer: waits for the first contentful paint and answers when it
// was, in milliseconds since the epoch (null when the engine never reports it).
inline constexpr const char* kFirstPaintScript = R"JS(
for (let i = 0; i < 500; i++) {
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  if (paint) return performance.timeOrigin + paint.startTime;
  await new Promise((r) => setTimeout(r, 10));
}
return null;
)JS";
