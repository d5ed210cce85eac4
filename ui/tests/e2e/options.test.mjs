import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

const preview = (page) => page.locator('.cmd-code').first().innerText();
const tab = (page, label) => page.locator('.tab', { hasText: label });
const row = (page, flag) => page.locator('.arg-row', { has: page.locator('.arg-flag', { hasText: new RegExp(`^${flag}$`) }) });

describe('options panel', () => {
  it('shows the target, the information without abi, 8 presets and 10 tabs', async () => {
    const page = await b.openFresh();
    await page.locator('.info-item').first().waitFor();
    assert.deepEqual(await page.locator('.info-k').allInnerTexts(), ['型号', '品牌', 'ANDROID', 'SDK', '分辨率', 'DPI', '电量', 'IP']);
    assert.equal(await page.locator('.notice').count(), 0);
    assert.deepEqual(await page.locator('.section-head .count').allInnerTexts(), ['8', '98']);
    assert.equal(await page.locator('.preset-card').count(), 8);
    assert.match(await page.locator('.preset-card.active').innerText(), /标准镜像/);
    assert.equal(await page.locator('.tab').count(), 10);
    assert.equal(await page.locator('.arg-row').count(), 8);
    assert.equal(await tab(page, '其它').locator('.tab-total').innerText(), '2');
    await page.close();
  });

  it('the "multi" preset counts 2 in its tab but highlights and emits only one', async () => {
    const page = await b.openFresh();
    await page.locator('.preset-card', { hasText: '应用多开' }).click();
    assert.equal(await tab(page, '虚拟显示').locator('.tab-count').innerText(), '2');
    await tab(page, '虚拟显示').click();
    assert.equal(await page.locator('.arg-row.enabled').count(), 1);
    assert.match(await preview(page), /--no-audio --new-display=1280x720\/240$/);
    assert.equal(await page.locator('.toolbar .btn').innerText(), '清空参数 (2)');
    // Changing anything drops the preset mark; clearing keeps it.
    await page.locator('.toolbar .btn').click();
    assert.equal(await page.locator('.toolbar .btn').count(), 0);
    assert.match(await page.locator('.preset-card.active').innerText(), /应用多开/);
    await row(page, '--display-id').locator('input').fill('2');
    assert.equal(await page.locator('.preset-card.active').count(), 0);
    await page.close();
  });

  it('drop-downs offer the default first, with its text only where it belongs', async () => {
    const page = await b.openFresh();
    const first = (flag) => row(page, flag).locator('option').first().innerText();
    await tab(page, '视频').click();
    assert.equal(await first('--video-codec'), '默认 (h264)');
    await row(page, '--video-codec').locator('select').selectOption('h265');
    assert.match(await preview(page), /--video-codec=h265$/);
    await row(page, '--video-codec').locator('select').selectOption('');
    assert.doesNotMatch(await preview(page), /video-codec/);
    await tab(page, '窗口').click();
    assert.equal(await first('--render-driver'), '默认');
    await tab(page, '其它').click();
    assert.equal(await first('--pause-on-exit'), '默认');
    await page.close();
  });

  it('walks a bareable field through unset, bare, valued and back', async () => {
    const page = await b.openFresh();
    await tab(page, '虚拟显示').click();
    const r = row(page, '--new-display');
    const input = r.locator('input');
    const toggle = r.locator('.bare-toggle');
    assert.deepEqual([await toggle.innerText(), await r.locator('.badge').count()], ['无值', 0]);
    await input.fill('1920x1080');
    assert.equal(await r.locator('.badge.bare').innerText(), '带值');
    await input.fill('');
    assert.ok(await input.isDisabled());
    assert.equal(await input.getAttribute('placeholder'), '（不带值）');
    assert.equal(await r.locator('.badge.bare').innerText(), '无值');
    assert.equal(await toggle.innerText(), '有值');
    assert.match(await preview(page), /--new-display$/);
    await toggle.click();
    assert.deepEqual([await input.isDisabled(), await r.getAttribute('class')], [false, 'arg-row']);
    assert.doesNotMatch(await preview(page), /new-display/);
    await tab(page, '其它').click();
    const pause = row(page, '--pause-on-exit');
    await pause.locator('.bare-toggle').click();
    assert.equal(await pause.locator('.badge.bare').innerText(), '无值');
    assert.match(await preview(page), /--pause-on-exit$/);
    await pause.locator('select').selectOption('if-error');
    assert.match(await preview(page), /--pause-on-exit=if-error$/);
    await page.close();
  });

  it('switches are named by their label and work from the keyboard', async () => {
    const page = await b.openFresh();
    await page.locator('.preset-card', { hasText: '只读投屏' }).click();
    await tab(page, '设备行为').click();
    const sw = page.getByRole('switch', { name: '立即熄屏' });
    assert.equal(await sw.getAttribute('aria-checked'), 'false'); // false from the preset shows off
    await sw.focus();
    await page.keyboard.press('Space');
    assert.equal(await sw.getAttribute('aria-checked'), 'true');
    assert.equal(await tab(page, '设备行为').locator('.tab-count').innerText(), '1');
    assert.match(await preview(page), /--no-control --turn-screen-off$/);
    await page.close();
  });

  it('remembers the values across a reload and starts with the default preset marked', async () => {
    const page = await b.openFresh();
    await page.locator('.preset-card', { hasText: '流畅优先' }).click();
    await page.reload();
    await page.locator('.device-card').first().waitFor();
    assert.match(await preview(page), /--video-bit-rate=4M --max-size=1280/);
    assert.match(await page.locator('.preset-card.active').innerText(), /标准镜像/);
    await page.close();
  });
});
