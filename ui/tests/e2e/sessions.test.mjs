import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshotPath, startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

// What the page told the window about closing, and the sessions it stopped.
const told = (page) =>
  page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'shell:close').map((c) => c.args.answer));
const stopped = (page) =>
  page.evaluate(() => window.__mockCalls.filter((c) => c.cmd === 'stop_session').map((c) => c.args.id));
const askClose = (page) => page.evaluate(() => window.__mockEmit('close-requested', null));
const closeDialog = (page) => page.getByRole('alertdialog', { name: '关闭 Kestrix' });

describe('closing the window with sessions running', () => {
  it('asks; Escape cancels, and each answer is told to the window', async () => {
    const page = await b.openFresh();
    await page.locator('.session-item').first().waitFor();
    await askClose(page);
    const dialog = closeDialog(page);
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /还有 1 个会话在运行/);
    await page.screenshot({ path: screenshotPath('close-question.png') });
    // Focus starts on the harmless answer.
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), '取消');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await told(page), ['asking', 'cancel']);

    await askClose(page);
    await dialog.getByRole('button', { name: '保持运行并关闭' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await told(page), ['asking', 'cancel', 'asking', 'close']);
    assert.deepEqual(await stopped(page), []);

    await askClose(page);
    await dialog.getByRole('button', { name: '全部停止并关闭' }).click();
    await page.waitForFunction(() => window.__mockCalls.filter((c) => c.cmd === 'shell:close').length === 6);
    assert.deepEqual(await stopped(page), [1]);
    assert.deepEqual((await told(page)).slice(4), ['asking', 'close']);
    assert.deepEqual(b.problems, []);
    await page.close();
  });

  it('remembers "不再询问", and the choice can be changed back from the sessions list', async () => {
    const page = await b.openFresh();
    await page.locator('.session-item').first().waitFor();
    await askClose(page);
    const dialog = closeDialog(page);
    await dialog.getByRole('checkbox', { name: '不再询问' }).check();
    await dialog.getByRole('button', { name: '保持运行并关闭' }).click();
    const choice = page.getByRole('combobox', { name: '关闭窗口时' });
    assert.equal(await choice.inputValue(), 'keep');

    // The page comes back with the choice; the next close asks nothing.
    await page.reload();
    await page.locator('.session-item').first().waitFor();
    assert.equal(await choice.inputValue(), 'keep');
    await askClose(page);
    await page.waitForFunction(() => window.__mockCalls.filter((c) => c.cmd === 'shell:close').length === 2);
    assert.deepEqual(await told(page), ['asking', 'close']);
    assert.equal(await dialog.count(), 0);

    await choice.selectOption('ask');
    await askClose(page);
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await page.close();
  });
});

describe('sessions list', () => {
  it('marks a session without a window 后台 and one of the last run 上次启动', async () => {
    const sessions = [
      { id: 3, serial: 'R5CT1', title: 'Galaxy', args: ['--no-window', '--record=a.mkv'], pid: 9, running: true,
        adopted: true, background: true },
      { id: 4, serial: 'R5CT1', title: 'Galaxy (2)', args: [], pid: 10, running: true, adopted: false,
        background: false },
    ];
    const { page } = await b.openNative({
      get_paths: { dir: '/opt/scrcpy', scrcpy: '/opt/scrcpy/scrcpy', adb: '/opt/scrcpy/adb', version: null },
      list_devices: [],
      list_sessions: sessions,
    });
    const first = page.locator('.session-item').first();
    await first.waitFor();
    assert.deepEqual(await first.locator('.session-tag').allInnerTexts(), ['后台', '上次启动']);
    assert.match(await first.innerText(), /实时日志不可用/);
    assert.equal(await page.locator('.session-item').nth(1).locator('.session-tag').count(), 0);
    assert.equal(await page.locator('.session-item').nth(1).locator('.session-title').innerText(), 'Galaxy (2)');
    await page.locator('.sessions-area').screenshot({ path: screenshotPath('sessions-marks.png') });
    assert.deepEqual(b.problems, []);
    await page.close();
  });
});
