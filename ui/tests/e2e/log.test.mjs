import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

/** Delivers lines the way the backend does: one batch of events in one call. */
const deliver = (page, from, count, text = (i) => `line ${i}`) =>
  page.evaluate(
    ([from, count, src]) => {
      const text = new Function('i', `return (${src})(i)`);
      window.__kestrix.events(
        Array.from({ length: count }, (_, k) => ({
          event: 'scrcpy-log',
          payload: { session_id: 1, stream: 'stdout', text: text(from + k) },
        })),
      );
    },
    [from, count, text.toString()],
  );
const nextFrames = (page) =>
  page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
/** The first row whose bottom is below the body's top edge, and its distance from that edge. */
const topRow = (page) =>
  page.locator('.log-body').evaluate((body) => {
    const edge = body.getBoundingClientRect().top;
    const row = [...body.querySelectorAll('.log-line')].find((r) => r.getBoundingClientRect().bottom > edge + 1);
    return { text: row.textContent, y: Math.round((row.getBoundingClientRect().top - edge) * 10) / 10 };
  });
const fromEnd = (page) =>
  page.locator('.log-body').evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop);
const lastRow = (page) => page.locator('.log-line').last().textContent();

describe('log', () => {
  it('follows the end only while the user is there, and holds a scrolled view still', async () => {
    const page = await b.openFresh();
    await deliver(page, 0, 400);
    await nextFrames(page);
    assert.equal(await lastRow(page), '#1line 399');
    assert.ok((await fromEnd(page)) < 1);
    assert.equal(await page.locator('.log-to-end').count(), 0);

    await page.locator('.log-body').hover();
    await page.mouse.wheel(0, -600);
    await page.locator('.log-to-end').waitFor();
    await nextFrames(page);
    const held = await topRow(page);
    // More lines, enough to cut the buffer (1,201 → 900) above the row in view.
    for (let i = 400; i < 1300; i += 100) {
      await deliver(page, i, 100);
      await nextFrames(page);
    }
    const now = await topRow(page);
    assert.equal(now.text, held.text);
    assert.ok(Math.abs(now.y - held.y) < 1, `the row moved from ${held.y} to ${now.y}`);
    assert.match(await page.locator('.log-head').innerText(), /日志\s*999/);

    await page.getByRole('button', { name: '↓ 回到最新' }).click();
    await nextFrames(page);
    assert.ok((await fromEnd(page)) < 1);
    assert.equal(await page.locator('.log-to-end').count(), 0);
    await deliver(page, 1300, 5);
    await nextFrames(page);
    assert.equal(await lastRow(page), '#1line 1304');
    assert.ok((await fromEnd(page)) < 1);
    await page.close();
  });

  it('goes on following once the user scrolls back to the end', async () => {
    const page = await b.openFresh();
    await deliver(page, 0, 200);
    await nextFrames(page);
    const body = page.locator('.log-body');
    await body.evaluate((el) => (el.scrollTop = 100));
    await page.locator('.log-to-end').waitFor();
    await body.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.locator('.log-to-end').waitFor({ state: 'detached' });
    await deliver(page, 200, 50, (i) => `long ${i} `.repeat(20));
    await nextFrames(page);
    assert.match(await lastRow(page), /long 249 $/);
    assert.ok((await fromEnd(page)) < 1);
    await page.close();
  });

  it('a batch of lines adds and drops rows and leaves the others untouched', async () => {
    const page = await b.openFresh();
    await deliver(page, 0, 300);
    await nextFrames(page);
    const seen = await page.locator('.log-body').evaluate(async (body) => {
      const before = new Map([...body.querySelectorAll('.log-line')].map((r) => [r.textContent, r]));
      const changes = { added: [], removed: 0, other: 0 };
      const observer = new MutationObserver((records) => {
        for (const m of records) {
          if (m.target === body && m.type === 'childList') {
            for (const n of m.addedNodes) if (n.classList?.contains('log-line')) changes.added.push(n.textContent);
            for (const n of m.removedNodes) if (n.classList?.contains('log-line')) changes.removed++;
          } else if (!(m.type === 'attributes' && m.target.classList.contains('log-gap'))) {
            changes.other++;
          }
        }
      });
      observer.observe(body, { subtree: true, childList: true, characterData: true, attributes: true });
      window.__kestrix.events(
        [300, 301, 302].map((i) => ({ event: 'scrcpy-log', payload: { session_id: 1, stream: 'stdout', text: `line ${i}` } })),
      );
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      observer.disconnect();
      const after = [...body.querySelectorAll('.log-line')];
      const kept = after.filter((r) => before.has(r.textContent));
      return { ...changes, keptSame: kept.every((r) => before.get(r.textContent) === r), kept: kept.length };
    });
    assert.deepEqual(seen.added, ['#1line 300', '#1line 301', '#1line 302']);
    assert.ok(seen.removed <= 3, `${seen.removed} rows dropped`);
    assert.equal(seen.other, 0);
    assert.ok(seen.keptSame && seen.kept > 10, JSON.stringify(seen));
    await page.close();
  });

  it('draws only the rows near the view, whatever the buffer holds', async () => {
    const page = await b.openFresh();
    await deliver(page, 0, 1200);
    await nextFrames(page);
    const drawn = await page.locator('.log-line').count();
    assert.ok(drawn > 5 && drawn < 200, `${drawn} rows drawn`);
    // Scrolling to the top draws the oldest rows.
    await page.locator('.log-body').evaluate((el) => (el.scrollTop = 0));
    await nextFrames(page);
    assert.equal(await page.locator('.log-line').first().textContent(), '#1line 0');
    await page.close();
  });

  it('takes the height the window leaves it', async () => {
    const heights = [];
    for (const size of [{ width: 960, height: 640 }, { width: 1180, height: 780 }, { width: 1600, height: 1100 }]) {
      const page = await b.openFresh('mock', size);
      const [log, panel] = await page.evaluate(() =>
        ['.log-area', '.panel-right'].map((s) => document.querySelector(s).getBoundingClientRect()),
      );
      assert.ok(Math.abs(log.bottom - panel.bottom) < 1.5, `log ends at ${log.bottom}, panel at ${panel.bottom}`);
      heights.push(log.height);
      await page.close();
    }
    assert.ok(heights[0] >= 150 && heights[1] > heights[0] && heights[2] > heights[1] + 250, String(heights));
  });
});
