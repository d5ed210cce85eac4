import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshotPath, startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

// Screenshots for a person to look at (ui/test-results/), plus the layout
// facts that must hold at both window sizes and in both themes.
describe('look', () => {
  for (const size of [{ width: 1180, height: 780 }, { width: 960, height: 640 }]) {
    for (const theme of ['light', 'dark']) {
      it(`${theme} at ${size.width}x${size.height}`, async () => {
        const page = await b.open('mock', size);
        await page.locator('.info-item').first().waitFor();
        // The profile keeps the last theme; switch until the wanted one shows.
        const current = () => page.evaluate(() => document.documentElement.dataset.theme);
        if ((await current()) !== theme) await page.getByRole('button', { name: '切换主题' }).click();
        await page.evaluate(() => {
          window.__mockEmit('scrcpy-log', { session_id: 1, stream: 'stdout', text: 'INFO: Renderer: opengl' });
          window.__mockEmit('scrcpy-log', { session_id: 1, stream: 'stderr', text: 'WARN: Demuxer error' });
        });
        await page.locator('.preset-card', { hasText: '流畅优先' }).click();
        await page.waitForTimeout(300);
        await page.screenshot({ path: screenshotPath(`page-${theme}-${size.width}x${size.height}.png`) });
        const box = async (sel) => page.locator(sel).first().boundingBox();
        const doc = await page.evaluate(() => ({
          scrollH: document.documentElement.scrollHeight,
          scrollW: document.documentElement.scrollWidth,
          theme: document.documentElement.dataset.theme,
        }));
        assert.equal(doc.theme, theme);
        assert.ok(doc.scrollH <= size.height && doc.scrollW <= size.width, 'the page itself never scrolls');
        assert.equal((await box('.sidebar')).width, 268);
        assert.equal((await box('.panel-right')).width, 340);
        assert.equal((await box('.toolbar')).height, 44);
        // The log takes what the column leaves (its own test checks every size); never less than 150 px.
        assert.ok((await box('.log-area')).height >= 150);
        await page.close();
      });
    }
  }

  it('busy states: multi-select, batch box, query output, bare option, notification', async () => {
    const page = await b.openFresh();
    await page.getByRole('button', { name: '多选设备（批量操作）' }).click();
    await page.locator('.device-card').nth(0).click();
    await page.locator('.device-card').nth(1).click();
    await page.locator('.tab', { hasText: '虚拟显示' }).click();
    await page.locator('.arg-row', { hasText: '--new-display' }).locator('.bare-toggle').click();
    await page.locator('.arg-row', { hasText: '--start-app' }).locator('input').fill('com.tencent.mm');
    await page.getByRole('button', { name: '显示', exact: true }).click();
    await page.locator('.query-out').waitFor();
    await page.getByRole('button', { name: '唤醒' }).click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: screenshotPath('states-light-1180x780.png') });
    await page.getByRole('button', { name: '切换主题' }).click();
    await page.getByRole('button', { name: '唤醒' }).click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: screenshotPath('states-dark-1180x780.png') });
    await page.close();
  });

  it('serves everything under the strict policy without errors', () => {
    assert.deepEqual(b.problems, []);
  });
});
