import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

const SMALL = { width: 960, height: 640 };

/**
 * Every Chinese character the user can see or hear in the page: visible text,
 * drop-down entries, tooltips, accessible names and placeholders. Left out:
 * what came from devices and tools (a listing's output, the log) and the
 * language switch's own "中文", which names the language in itself.
 */
function hanLeft(page) {
  return page.evaluate(() => {
    const han = /\p{Script=Han}/u;
    const data = '.query-out, .log-body, .lang-switch';
    const found = [];
    const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      const el = n.parentElement;
      if (!el || el.closest(data) || !han.test(n.textContent ?? '')) continue;
      if (el.closest('option') || el.getClientRects().length > 0) found.push(n.textContent.trim());
    }
    for (const el of document.querySelectorAll('[title], [aria-label], [placeholder]')) {
      if (el.closest(data)) continue;
      for (const name of ['title', 'aria-label', 'placeholder']) {
        const v = el.getAttribute(name);
        if (v && han.test(v)) found.push(`${name}=${v}`);
      }
    }
    return found;
  });
}

async function expectEnglish(page, where) {
  assert.deepEqual(await hanLeft(page), [], `Chinese left ${where}`);
}

/** What the page shows, as one text: regions, tooltips and names together. */
const shown = (page) =>
  page.evaluate(() => {
    const names = [...document.querySelectorAll('[title], [aria-label], [placeholder]')].map((el) =>
      ['title', 'aria-label', 'placeholder'].map((a) => el.getAttribute(a) ?? '').join('|'),
    );
    return [document.body.innerText, ...names].join('\n');
  });

async function ready(page) {
  await page.locator('.device-card').first().waitFor();
  await page.locator('.info-grid:not(.loading)').waitFor();
}

const toEnglish = (page) => page.locator('.lang-switch').getByRole('button', { name: 'English' }).click();
const toChinese = (page) => page.locator('.lang-switch').getByRole('button', { name: '中文' }).click();

describe('the page in English', () => {
  it('switches at once, keeping the state, and switching back gives exactly the Chinese texts', async () => {
    const page = await b.openFresh('mock', SMALL);
    await ready(page);
    // State that must survive the switches: a second device selected, a tab, an option, a log line.
    await page.locator('.device-card .device-main').nth(1).click();
    await page.locator('.tab', { hasText: '视频' }).click();
    await page.getByRole('switch', { name: '禁用视频', exact: true }).click();
    await page.evaluate(() => window.__mockEmit('scrcpy-log', { session_id: 1, stream: 'stdout', text: 'INFO: 你好' }));
    await page.locator('.log-line').waitFor();
    await ready(page);
    const chinese = await shown(page);
    assert.match(chinese, /场景预设[\s\S]*命令预览[\s\S]*启动投屏/);

    await toEnglish(page);
    await expectEnglish(page, 'after the switch');
    assert.equal(await page.locator('.device-card.active .device-serial').innerText(), 'PA9X1234ABCD');
    assert.equal(await page.locator('.tab.active').innerText(), '🎬\nVideo\n1');
    assert.equal(await page.getByRole('switch', { name: 'No video', exact: true }).getAttribute('aria-checked'), 'true');
    assert.match(await page.locator('.cmd-code').innerText(), /--no-video/);
    assert.equal(await page.locator('.log-line').innerText(), '#1INFO: 你好');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
    assert.equal(await page.evaluate(() => localStorage.getItem('kx.lang')), 'en');

    await toChinese(page);
    assert.equal(await shown(page), chinese);
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-CN');
    assert.deepEqual(b.problems, []);
    await page.close();
  });

  it('has no Chinese left in any region, tab, dialog or notice, and keeps the choice over a reload', async () => {
    const page = await b.openFresh('mock', SMALL);
    await ready(page);
    await toEnglish(page);
    await page.reload();
    await ready(page);
    assert.equal(await page.locator('.lang-btn.on').innerText(), 'English');
    await expectEnglish(page, 'after a reload');

    // Every option group, with values that scrcpy would refuse together.
    await page.evaluate(() =>
      localStorage.setItem('kx.values', JSON.stringify({ '--prefer-text': true, '--raw-key-events': true, '--record-format': 'mp4', '--port': 'x' })),
    );
    await page.reload();
    await ready(page);
    for (const tab of await page.locator('.tab').all()) {
      await tab.click();
      await expectEnglish(page, `in the tab ${await tab.innerText()}`);
    }
    await page.locator('.tab', { hasText: 'Input' }).click();
    await page.locator('.arg-problem').first().waitFor();
    await page.locator('.launch-btn').click();
    await page.locator('.toast.error', { hasText: 'Cannot start: scrcpy would refuse these options:' }).waitFor();
    await expectEnglish(page, 'with a refused launch');
    await page.keyboard.press('Escape');

    // Presets: one the found scrcpy takes whole, the recording one names its file.
    for (const card of await page.locator('.preset-card').all()) {
      await card.click();
      await expectEnglish(page, `after the preset ${await card.innerText()}`);
    }

    // The right column: a listing, a screenshot's notice, sessions, an exit with a code.
    await page.getByRole('button', { name: 'Apps', exact: true }).click();
    await page.locator('.query-box').waitFor();
    assert.match(await page.locator('.query-head').innerText(), /^Apps · /);
    await page.getByRole('button', { name: '📷 Screenshot' }).click();
    await page.locator('.toast', { hasText: 'Screenshot saved:' }).getByRole('button', { name: 'Open folder' }).waitFor();
    await expectEnglish(page, 'with a listing and the screenshot notice');
    await page.keyboard.press('Escape');
    // The question when the window closes with a session running.
    await page.evaluate(() => window.__mockEmit('close-requested', null));
    const closing = page.getByRole('alertdialog', { name: 'Close Kestrix' });
    await closing.waitFor();
    assert.match(await closing.innerText(), /1 session is still running\./);
    await expectEnglish(page, 'in the close question');
    await page.keyboard.press('Escape');
    await closing.waitFor({ state: 'detached' });
    await page.evaluate(() => window.__mockEmit('scrcpy-exit', { session_id: 1, code: 2, reason: 'exited', signal: null }));
    await page.locator('.toast.error', { hasText: 'exited (code 2)' }).waitFor();
    await page.locator('.session-sub.crashed', { hasText: 'Exited (code 2)' }).waitFor();
    await expectEnglish(page, 'after a session ended with an error');
    await page.keyboard.press('Escape');

    // The sidebar: multi-select and its batch actions, pairing, nearby devices.
    await page.getByRole('button', { name: 'Select several devices (batch actions)' }).click();
    await page.locator('.batch-box').waitFor();
    await page.locator('.device-card .device-main').first().click();
    await page.getByRole('button', { name: 'Wake' }).click();
    await page.locator('.toast', { hasText: 'Wake: 1/1 succeeded' }).waitFor();
    await expectEnglish(page, 'in multi-select mode');
    await page.getByRole('button', { name: 'Leave multi-select' }).click();
    await page.locator('.connect-box > .side-label button').click();
    await page.getByRole('textbox', { name: 'Pairing code' }).waitFor();
    await page.locator('.nearby-toggle').click();
    await page.locator('.nearby-item').first().waitFor();
    await expectEnglish(page, 'with the pairing form and nearby devices');

    // The dialogs: QR pairing, and the question before restarting adb.
    await page.getByRole('button', { name: 'Pair by QR code' }).click();
    await page.locator('.qr-dialog').waitFor();
    await expectEnglish(page, 'in the QR pairing dialog');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Restart adb' }).click();
    await page.locator('.confirm-dialog').waitFor();
    await expectEnglish(page, 'in the restart question');
    await page.keyboard.press('Escape');

    // Files dragged over the window.
    await page.evaluate(() => window.__mockEmit('file-drag', { over: true }));
    await page.locator('.drop-target').waitFor();
    await expectEnglish(page, 'on the drop target');
    await page.evaluate(() => window.__mockEmit('file-drag', { over: false }));
    assert.deepEqual(b.problems, []);
    await page.close();
  });

  it('marks background sessions and those of an earlier run in English', async () => {
    const sessions = [
      { id: 3, serial: 'R5CT1', title: 'Galaxy', args: ['--no-window'], pid: 9, running: true, adopted: true, background: true },
    ];
    const { page } = await b.openNative(
      {
        get_paths: { dir: '/opt/scrcpy', scrcpy: '/opt/scrcpy/scrcpy', adb: '/opt/scrcpy/adb', version: null },
        list_devices: [],
        list_sessions: sessions,
      },
      SMALL,
    );
    await page.locator('.session-item').first().waitFor();
    await toEnglish(page);
    assert.deepEqual(await page.locator('.session-item .session-tag').allInnerTexts(), ['Background', 'Earlier run']);
    await expectEnglish(page, 'with marked sessions');
    await page.close();
  });

  it('names what an older scrcpy lacks, in English', async () => {
    const page = await b.open('mock&scrcpy=2.4', SMALL);
    await ready(page);
    await page.locator('.version-notice').waitFor();
    assert.match(await page.locator('.version-notice').innerText(), /Kestrix needs scrcpy ≥ 2\.7\. The \d+ options it lacks/);
    for (const tab of await page.locator('.tab').all()) {
      await tab.click();
      await expectEnglish(page, `with scrcpy 2.4, in the tab ${await tab.innerText()}`);
    }
    await page.close();
  });

  it('says so in English when there is no scrcpy and no backend', async () => {
    const page = await b.open('', SMALL);
    await page.locator('.toast', { hasText: 'The backend is not available' }).waitFor();
    assert.match(await page.locator('.notice.warn').innerText(), /^⚠\s*scrcpy not found\. .*\(it should contain scrcpy\)\./s);
    assert.match(await page.locator('.device-list .empty').innerText(), /No devices found\s+Plug in by USB/);
    await expectEnglish(page, 'without a backend');
    await page.close();
  });
});
