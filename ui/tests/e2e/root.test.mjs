import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchAnother, startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

const texts = (page, sel) => page.locator(sel).allInnerTexts();

describe('page root against the mock bridge', () => {
  it('starts with three devices, the first selected and its information shown', async () => {
    const page = await b.open('mock');
    await page.locator('.info-item').first().waitFor();
    assert.equal(await page.locator('.device-card').count(), 3);
    assert.match(await page.locator('.device-card.active').innerText(), /192\.168\.68\.233:5555/);
    assert.match((await texts(page, '.info-item')).join(' '), /Xiaomi/);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
    assert.deepEqual(b.problems, []);
    await page.close();
  });

  it('launches sessions 11 and 12, and the next poll brings back the canned list', async () => {
    const page = await b.open('mock');
    const launch = page.locator('.launch-btn');
    await page.locator('.device-card.active').waitFor();
    // The selected phone runs session 1 already: each launch asks first.
    await launchAnother(page, launch);
    await page.locator('.toast', { hasText: '已启动会话 #11' }).waitFor();
    await launchAnother(page, launch);
    await page.locator('.toast', { hasText: '已启动会话 #12' }).waitFor();
    const ids = async () => (await texts(page, '.session-item .session-sub')).filter((t) => t.startsWith('#'));
    // A poll may land between the two launches; wait for the two new sessions or the poll.
    await page.waitForFunction(() => document.querySelectorAll('.session-item').length === 2, null, { timeout: 4000 });
    assert.deepEqual(await ids(), ['#1', '#2']);
    await page.close();
  });

  it('shows log lines fed through __mockEmit, stderr marked', async () => {
    const page = await b.open('mock');
    await page.locator('.device-card').first().waitFor();
    await page.evaluate(() => {
      window.__mockEmit('scrcpy-log', { session_id: 1, stream: 'stdout', text: 'INFO: hello' });
      window.__mockEmit('scrcpy-log', { session_id: 1, stream: 'stderr', text: 'ERROR: bad' });
    });
    await page.locator('.log-line.err', { hasText: 'ERROR: bad' }).waitFor();
    assert.equal(await page.locator('.log-line').count(), 2);
    await page.close();
  });

  it('without the mock and without a native shell it degrades without crashing', async () => {
    const page = await b.open('');
    await page.locator('.toast', { hasText: '后端不可用' }).waitFor();
    assert.match(await page.locator('.notice.warn').innerText(), /没找到 scrcpy。.*（里面应有 scrcpy）。/s);
    assert.equal(await page.locator('.device-card').count(), 0);
    assert.match(await page.locator('.device-list .empty').innerText(), /没有检测到设备\s+插上 USB 或下方输入 IP 连接/);
    assert.equal(await page.locator('.launch-btn').isDisabled(), true);
    assert.equal(await page.locator('.cmd-code').innerText(), 'scrcpy');
    await page.getByRole('button', { name: '📁 目录' }).click();
    await page.locator('.toast', { hasText: '后端不可用' }).waitFor();
    assert.deepEqual(b.problems, []);
    await page.close();
  });
});
