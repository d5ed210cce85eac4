import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

describe('keyboard and names', () => {
  it('gives every control an accessible name', async () => {
    const page = await b.openFresh();
    await page.getByRole('button', { name: '多选设备（批量操作）' }).click();
    for (const group of ['连接', '视频', '其它']) {
      await page.locator('.tab', { hasText: group }).click();
      const nameless = await page.evaluate(() =>
        [...document.querySelectorAll('button, input, select, [tabindex]')]
          .filter((el) => !(el.getAttribute('aria-label') || el.textContent.trim() || el.getAttribute('title')))
          .map((el) => el.outerHTML.slice(0, 80)),
      );
      assert.deepEqual(nameless, [], group);
    }
    await page.close();
  });

  it('reaches the launch button by Tab alone, with a visible focus ring on the way', async () => {
    const page = await b.openFresh();
    await page.locator('.info-item').first().waitFor();
    let ringless = 0;
    for (let i = 0; i < 200; i++) {
      await page.keyboard.press('Tab');
      const [cls, outline] = await page.evaluate(() => {
        const el = document.activeElement;
        return [el.className, getComputedStyle(el).outlineStyle];
      });
      // Fields show focus by their accent border instead of a ring.
      if (outline === 'none' && !/ctrl-|^$/.test(cls)) ringless++;
      if (cls === 'launch-btn') break;
    }
    assert.equal(await page.evaluate(() => document.activeElement.className), 'launch-btn');
    assert.equal(ringless, 0);
    await page.keyboard.press('Enter');
    // The phone already runs a session, so the launch asks first.
    const question = page.getByRole('alertdialog', { name: '再启动一个会话' });
    await question.getByRole('button', { name: '仍然启动' }).click();
    await page.locator('.toast', { hasText: '已启动会话 #11' }).waitFor();
    await page.close();
  });
});
