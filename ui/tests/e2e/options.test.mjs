import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshotPath, startBrowser, toast } from './harness.mjs';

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
    // -d and -e are gone (they clash with the -s of every launch); --orientation
    // and, on Linux, the two V4L2 options are new.
    assert.deepEqual(await page.locator('.section-head .count').allInnerTexts(), ['8', '99']);
    assert.equal(await page.locator('.preset-card').count(), 8);
    assert.match(await page.locator('.preset-card.active').innerText(), /标准镜像/);
    assert.equal(await page.locator('.tab').count(), 10);
    assert.equal(await page.locator('.arg-row').count(), 6);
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
    assert.equal(await first('--pause-on-exit'), '默认 (false)');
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
    // An emptied field turns the option off; the bare form is the toggle's.
    await input.fill('');
    assert.deepEqual([await input.isDisabled(), await r.locator('.badge').count()], [false, 0]);
    assert.doesNotMatch(await preview(page), /new-display/);
    await toggle.click();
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

  it('remembers the values across a reload and marks a preset only when they are exactly its own', async () => {
    const page = await b.openFresh();
    await page.locator('.preset-card', { hasText: '流畅优先' }).click();
    await page.reload();
    await page.locator('.device-card').first().waitFor();
    assert.match(await preview(page), /--video-bit-rate=4M --max-size=1280/);
    assert.match(await page.locator('.preset-card.active').innerText(), /流畅优先/);
    await tab(page, '视频').click();
    await row(page, '--max-fps').locator('input').fill('30');
    await page.reload();
    await page.locator('.device-card').first().waitFor();
    assert.equal(await page.locator('.preset-card.active').count(), 0);
    await page.close();
  });

  it('with an older scrcpy, shows a newer option disabled with the release it needs and never composes it', async () => {
    const page = await b.openFresh('mock&scrcpy=3.3.4');
    await tab(page, '视频').click();
    const r = row(page, '--min-size-alignment');
    assert.equal(await r.locator('.badge.needs').innerText(), '需要 scrcpy ≥ 4.0');
    assert.ok(await r.locator('select').isDisabled());
    assert.ok(await row(page, '--hwdec').locator('select').isDisabled());
    assert.equal(await row(page, '--video-codec').locator('option[value="vp8"]').innerText(), 'vp8（需要 scrcpy ≥ 4.1）');
    assert.equal(await page.locator('.query-row').getByRole('button', { name: '应用' }).isDisabled(), false);
    await row(page, '--hwdec').scrollIntoViewIfNeeded();
    await page.screenshot({ path: screenshotPath('options-scrcpy-3.3.4.png') });
    await page.close();
  });

  it('marks a conflicting pair with the reason and refuses to launch it', async () => {
    const page = await b.openFresh();
    await tab(page, '输入控制').click();
    await page.getByRole('switch', { name: '优先文本事件' }).click();
    await page.getByRole('switch', { name: '原始按键事件' }).click();
    const reason = '--prefer-text 与 --raw-key-events 不能同时使用';
    for (const flag of ['--prefer-text', '--raw-key-events']) {
      assert.equal(await row(page, flag).locator('.arg-problem').innerText(), `⚠ ${reason}`);
    }
    await row(page, '--raw-key-events').scrollIntoViewIfNeeded();
    await page.screenshot({ path: screenshotPath('options-conflict.png') });
    const sessions = await page.locator('.session-item').count();
    await page.locator('.launch-btn').click();
    await toast(page, reason);
    assert.match(await page.locator('.toast').innerText(), /无法启动/);
    assert.equal(await page.locator('.session-item').count(), sessions);
    await page.close();
  });

  it('the recording preset composes a record file in the videos folder', async () => {
    const page = await b.openFresh();
    await page.locator('.preset-card', { hasText: '录制模式' }).click();
    assert.match(
      await preview(page),
      // The browser runs on Linux: the path's backslashes are quoted for its shell.
      /--video-bit-rate=16M '--record=D:\\Users\\me\\Videos\\Kestrix-192\.168\.68\.233_5555-\d{8}-\d{6}\.mp4' --record-format=mp4 --no-window$/,
    );
    await page.close();
  });
});
