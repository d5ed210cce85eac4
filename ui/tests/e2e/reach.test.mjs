import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchAnother, screenshotPath, startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

const SMALL = { width: 960, height: 640 };

/** True when the element's centre is really on screen: inside the window and not covered or scrolled away. */
const reachable = (locator) =>
  locator.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return false;
    const hit = document.elementFromPoint(x, y);
    return hit === el || el.contains(hit);
  });

// Answers for a page whose native half is simulated (see openNative).
const NATIVE = {
  get_paths: { dir: '/opt/scrcpy', scrcpy: '/opt/scrcpy/scrcpy', adb: '/opt/scrcpy/adb', version: 'scrcpy 3.3.1' },
  list_devices: [
    { serial: 'R5CT1', state: 'device', model: 'Galaxy', product: 'p', device: 'd', transport_id: '1', is_tcpip: false },
    { serial: 'emulator-5554', state: 'offline', model: '', product: '', device: '', transport_id: '2', is_tcpip: false },
  ],
  device_info: { model: 'Galaxy', brand: 'S', android: '14', sdk: '34', resolution: null, density: null, battery: null, ip: null, abi: null },
  list_sessions: [null, { id: 4, serial: 'R5CT1', title: 'Galaxy', args: [], pid: 9, running: true }, { id: 'x' }],
  // The backend judges adb's reply and answers a refusal as an error.
  adb_connect: { error: "连接失败\nfailed to connect to '10.0.0.9:5555': Connection refused" },
  selftest_enabled: false,
};

describe('nothing hidden in the smallest window', () => {
  it('shows the first option rows without scrolling the panel, in both themes', async () => {
    for (const theme of ['light', 'dark']) {
      const page = await b.openFresh('mock', SMALL);
      if (theme === 'dark') await page.getByRole('button', { name: '切换主题' }).click();
      await page.locator('.info-item').first().waitFor();
      const rows = page.locator('.arg-row');
      for (const i of [0, 1]) assert.ok(await reachable(rows.nth(i)), `${theme}: option row ${i + 1} is in view`);
      await page.screenshot({ path: screenshotPath(`small-${theme}-960x640.png`) });
      await page.close();
    }
  });

  it('keeps "关闭" of a long query answer in view', async () => {
    const page = await b.openFresh('mock', SMALL);
    await page.getByRole('button', { name: '编码器', exact: true }).click();
    await page.locator('.query-out').waitFor();
    // A longer answer than the canned one: the box must not push its button away.
    await page.locator('.query-out').evaluate((el) => (el.textContent = 'encoder line\n'.repeat(80)));
    assert.ok(await reachable(page.getByRole('button', { name: '关闭' })));
    await page.screenshot({ path: screenshotPath('query-open-960x640.png') });
    await page.getByRole('button', { name: '关闭' }).click();
    assert.equal(await page.locator('.query-out').count(), 0);
    await page.close();
  });

  it('shows the selected address whole when it fits', async () => {
    const page = await b.openFresh('mock', SMALL);
    const serial = page.locator('.target-chip .serial');
    await serial.waitFor();
    assert.equal(await serial.innerText(), '192.168.68.233:5555');
    assert.ok(await serial.evaluate((el) => el.scrollWidth <= el.clientWidth), 'the address is not cut');
    await page.close();
  });

  it('never breaks the command preview inside a word that fits on a line', async () => {
    const page = await b.openFresh('mock', SMALL);
    await page.locator('.preset-card', { hasText: '应用多开' }).click();
    await page.locator('.tab', { hasText: '视频' }).click();
    await page.locator('.arg-row', { hasText: '--crop' }).locator('input').fill('1080:1080:0:0');
    await page.locator('.arg-row', { hasText: '--video-bit-rate' }).locator('input').fill('16M');
    const split = await page.locator('.cmd-code').first().evaluate((code) => {
      const width = code.clientWidth;
      return [...code.querySelectorAll('.word')]
        .filter((w) => w.getBoundingClientRect().width < width && w.getClientRects().length > 1)
        .map((w) => w.textContent);
    });
    const lines = await page.locator('.cmd-code').first().evaluate((c) => Math.round(c.scrollHeight / 16.8));
    assert.ok(lines >= 3, `the preview wraps (${lines} lines)`);
    assert.deepEqual(split, []);
    await page.close();
  });
});

describe('malformed events and answers', () => {
  it('are dropped with a warning and everything after them still works', async () => {
    const { page, warnings } = await b.openNative(NATIVE);
    await page.locator('.session-item').first().waitFor();
    // Of [null, good, bad] only the good entry shows.
    assert.deepEqual(await page.locator('.session-title').allInnerTexts(), ['Galaxy']);
    await page.evaluate(() => {
      const k = window.__kestrix;
      k.events([{ event: 'scrcpy-log', payload: null }, { event: 'scrcpy-exit', payload: null }]);
      k.events([{ event: 'scrcpy-log', payload: { session_id: 4, text: 7 } }, { event: 'scrcpy-exit', payload: [] }]);
      k.events([{ event: 'scrcpy-log', payload: { session_id: 4, stream: 'stderr', text: 'ERROR: still here' } }]);
      k.events([{ event: 'scrcpy-exit', payload: { session_id: 4, code: 2, reason: 'exited', signal: null } }]);
    });
    await page.locator('.log-line', { hasText: 'ERROR: still here' }).waitFor();
    await page.locator('.session-item', { hasText: '已退出 (代码 2)' }).waitFor();
    await page.locator('.toast.error', { hasText: '会话 #4 Galaxy 已退出 (代码 2)' }).waitFor();
    assert.equal(warnings.filter((w) => /malformed/.test(w)).length, 5, warnings.join('\n'));
    assert.deepEqual(b.problems, []);
    await page.close();
  });
});

describe('failures look like failures and can be read', () => {
  it('a refused connection is an error notice, not remembered, closed with Escape', async () => {
    const { page } = await b.openNative(NATIVE);
    await page.locator('.device-card').first().waitFor();
    await page.getByRole('textbox', { name: '设备地址' }).fill('10.0.0.9');
    await page.getByRole('button', { name: '连接', exact: true }).click();
    const notice = page.getByRole('alert');
    await notice.waitFor();
    assert.match(await notice.innerText(), /failed to connect to '10\.0\.0\.9:5555': Connection refused/);
    assert.equal(await page.locator('.recent-item').count(), 0);
    await page.waitForTimeout(3000);
    assert.equal(await notice.count(), 1, 'an error outlasts the 2.4 s of a confirmation');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.toast').count(), 0);
    await page.close();
  });

  it('a multi-line error keeps its lines', async () => {
    const { page } = await b.openNative({ ...NATIVE, launch_scrcpy: { error: 'first line\nsecond line' } });
    // R5CT1 runs session 4 already.
    await launchAnother(page, page.locator('.launch-btn:not([disabled])'));
    const notice = page.getByRole('alert');
    await notice.waitFor();
    const box = await notice.locator('.toast-text').evaluate((el) => el.getClientRects().length && el.offsetHeight);
    assert.equal((await notice.innerText()).split('\n').slice(0, 2).join('|'), '启动失败: first line|second line');
    assert.ok(box > 25, 'two lines tall');
    await notice.getByRole('button', { name: '关闭通知' }).click();
    assert.equal(await page.locator('.toast').count(), 0);
    await page.close();
  });
});

describe('keyboard and screen readers', () => {
  it('the option groups are one tab stop, moved through with the arrow keys', async () => {
    const page = await b.openFresh('mock');
    const selected = () => page.locator('[role=tab][aria-selected=true]').innerText();
    await page.locator('[role=tab][aria-selected=true]').focus();
    await page.keyboard.press('ArrowRight');
    assert.match(await selected(), /视频/);
    assert.match(await page.evaluate(() => document.activeElement.textContent), /视频/);
    assert.match(await page.locator('[role=tabpanel]').getAttribute('aria-labelledby'), /video/);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.match(await selected(), /其它/);
    await page.keyboard.press('Home');
    assert.match(await selected(), /连接/);
    // Tab leaves the list at once, to the first control of the group shown.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'switch');
    await page.close();
  });

  it('a device card is a list item whose button says the device and its state, beside its own buttons', async () => {
    const page = await b.openFresh('mock');
    await page.locator('.device-card').first().waitFor();
    const card = page.getByRole('listitem').filter({ hasText: 'emulator-5554' });
    await card.getByRole('button', { name: 'emulator-5554 emulator-5554 未授权' }).waitFor();
    const nested = await page.evaluate(() => document.querySelectorAll('button button, [role=button] button').length);
    assert.equal(nested, 0);
    await page.getByRole('button', { name: /^Pixel 8 Pro PA9X1234ABCD$/ }).press('Enter');
    assert.match(await page.locator('.device-card.active').innerText(), /PA9X1234ABCD/);
    await page.close();
  });

  it('faint text keeps 4.5:1 against every surface it is drawn on, in both themes', async () => {
    const page = await b.openFresh('mock');
    await page.locator('.info-item').first().waitFor();
    for (const theme of ['light', 'dark']) {
      const ratios = await page.evaluate((t) => {
        document.documentElement.setAttribute('data-theme', t);
        const css = getComputedStyle(document.documentElement);
        const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.trim().slice(i, i + 2).padEnd(2, hex.trim()[i]), 16) / 255);
        const lum = (c) => {
          const [r, g, bl] = rgb(c).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
          return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
        };
        const ratio = (a, b) => {
          const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
          return (x + 0.05) / (y + 0.05);
        };
        const v = (n) => css.getPropertyValue(n);
        const full = (hex) => (hex.trim().length === 4 ? '#' + [...hex.trim().slice(1)].map((c) => c + c).join('') : hex.trim());
        const out = {};
        for (const text of ['--text-faint', '--text-dim'])
          for (const bg of ['--bg', '--bg-panel', '--bg-sunken', '--bg-hover', '--accent-soft'])
            out[`${text} on ${bg}`] = ratio(full(v(text)), full(v(bg)));
        return out;
      }, theme);
      for (const [pair, r] of Object.entries(ratios)) assert.ok(r >= 4.5, `${theme}: ${pair} is ${r.toFixed(2)}`);
    }
    await page.close();
  });
});
