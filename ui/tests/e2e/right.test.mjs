import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchAnother, recordToasts, screenshotPath, startBrowser, toast } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

const emit = (page, lines) =>
  page.evaluate((ls) => ls.forEach((l) => window.__mockEmit('scrcpy-log', l)), lines);

describe('right panel', () => {
  it('styles the preview by pieces and copies exactly its text', async () => {
    const page = await b.openFresh();
    await page.locator('.tab', { hasText: '视频' }).click();
    await page.locator('.arg-row', { hasText: '--crop' }).locator('input').fill('1080:1080:0:0');
    const code = page.locator('.cmd-code').first();
    const pieces = await code.locator('.exe, .flag, .val').evaluateAll((els) => els.map((e) => [e.className, e.textContent]));
    assert.deepEqual(pieces, [
      ['exe', "'D:\\scrcpy\\scrcpy.exe'"], ['flag', '-s'], ['val', '192.168.68.233:5555'],
      ['flag', '--crop'], ['val', '=1080:1080:0:0'],
    ]);
    await page.getByRole('button', { name: '复制', exact: true }).click();
    await toast(page, '命令已复制');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await code.textContent());
    await page.close();
  });

  it('runs a query into the output box, busy while it runs, and closes it', async () => {
    const page = await b.openFresh();
    await page.getByRole('button', { name: '应用', exact: true }).click();
    const out = page.locator('.query-out');
    await out.waitFor();
    const lines = (await out.textContent()).split('\n');
    assert.deepEqual(lines.map((l) => l.trim().split(/\s+/).at(-1)), [
      'com.android.vending', 'com.tencent.mm', 'com.eg.android.AlipayGphone', '',
    ]);
    await page.getByRole('button', { name: '关闭' }).click();
    assert.equal(await out.count(), 0);
    await page.close();
  });

  it('names the listing and the phone, keeps each row on one line, and closes with Escape', async () => {
    const page = await b.openFresh();
    await page.locator('.query-row').getByRole('button', { name: '尺寸' }).click();
    const out = page.locator('.query-out');
    await out.waitFor();
    assert.equal(await page.locator('.query-head').innerText(), '摄像头尺寸 · Xiaomi 2211133C (192.168.68.233:5555)');
    // Three rows of the canned answer take three line heights: nothing wraps.
    const { height, lineHeight } = await out.evaluate((el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return { height: range.getBoundingClientRect().height, lineHeight: parseFloat(getComputedStyle(el).lineHeight) };
    });
    assert.ok(height < lineHeight * 3.5, `rows wrapped: ${height}px for 3 rows of ${lineHeight}px`);
    await page.screenshot({ path: screenshotPath('listing.png') });
    await page.keyboard.press('Escape');
    assert.equal(await out.count(), 0);
    await page.close();
  });

  it('launches, stops until the next poll, and batch-launches ticked devices', async () => {
    const page = await b.openFresh();
    const toasts = await recordToasts(page);
    // The selected phone runs session 1 already.
    await launchAnother(page, page.locator('.launch-btn'));
    await toast(page, '已启动会话 #11');
    await page.waitForFunction(() => document.querySelectorAll('.session-item').length === 2, null, { timeout: 4000 });
    const first = page.locator('.session-item').first();
    assert.match(await page.locator('.sessions-area .side-label').innerText(), /运行中会话 \(1\)\s*清理/);
    assert.equal(await page.locator('.session-item').nth(1).locator('div.session-sub').innerText(), '默认参数');
    await first.getByRole('button', { name: '停止' }).click();
    await first.locator('.session-sub', { hasText: '已退出' }).waitFor();
    assert.match(await page.locator('.sessions-area .side-label').innerText(), /运行中会话 \(0\)/);
    await first.getByRole('button', { name: '停止' }).waitFor({ timeout: 3000 });
    await page.getByRole('button', { name: '多选设备（批量操作）' }).click();
    await page.locator('.device-card').nth(0).click();
    await page.locator('.device-card').nth(1).click();
    await page.locator('.device-card').nth(2).click(); // unauthorized: ticked but not launched
    await launchAnother(page, page.getByRole('button', { name: '⧉ 批量启动 (3)' }));
    await toast(page, '批量启动 2/2 台（跳过 1 台未授权或离线的设备）');
    await page.getByRole('button', { name: '📷 截图' }).click();
    await toast(page, '截图已保存: D:\\scrcpy\\shots\\192.168.68.233_5555_1765000000.png');
    await page.locator('.toast').getByRole('button', { name: '打开文件夹' }).waitFor();
    assert.ok((await toasts()).includes('已启动会话 #11'));
    await page.close();
  });

  it('shows new log lines at the bottom and draws stderr in the error colour', async () => {
    const page = await b.openFresh();
    assert.equal(await page.locator('.log-body').innerText(), '等待输出…');
    await emit(page, Array.from({ length: 60 }, (_, i) => ({ session_id: 3, stream: 'stdout', text: `line ${i}` })));
    const body = page.locator('.log-body');
    await emit(page, [{ session_id: 3, stream: 'stderr', text: 'ERROR: bad   spaced' }]);
    await page.locator('.log-line.err').waitFor();
    const pos = await body.evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop);
    assert.ok(pos < 1, `log is ${pos}px from the bottom`);
    const [errColour, token] = await page.locator('.log-line.err').evaluate((el) => [
      getComputedStyle(el).color,
      getComputedStyle(document.documentElement).getPropertyValue('--err').trim(),
    ]);
    assert.equal(errColour, 'rgb(220, 38, 38)');
    assert.equal(token, '#dc2626');
    assert.equal(await page.locator('.log-line.err').innerText(), '#3ERROR: bad   spaced');
    assert.match(await page.locator('.log-head').innerText(), /日志\s*61/);
    await page.getByRole('button', { name: '清空', exact: true }).click();
    // The log draws what changed on the next animation frame.
    await page.locator('.log-line').first().waitFor({ state: 'detached', timeout: 5000 });
    assert.equal(await page.locator('.log-line').count(), 0);
    assert.deepEqual(b.problems, []);
    await page.close();
  });
});
