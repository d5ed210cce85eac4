import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { screenshotPath, startBrowser, toast } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

const SMALL = { width: 960, height: 640 };
const FAR = '10.0.0.2:5037';

/** The arguments of every call of `cmd` the page made so far. */
const callsOf = (page, cmd) => page.evaluate((c) => window.__mockCalls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

describe('connecting through another computer’s adb', () => {
  it('a saved server can be chosen; connect and discovery go through it until it is removed', async () => {
    const page = await b.openFresh('mock', SMALL);
    const box = page.locator('.connect-box');
    const chooser = box.getByRole('combobox', { name: '连接与配对所用的 adb' });
    await box.getByRole('textbox', { name: '主机地址' }).waitFor();
    assert.equal(await chooser.count(), 0, 'no choice while no server is saved');

    await box.getByRole('textbox', { name: '主机地址' }).fill(FAR);
    await box.getByRole('button', { name: '添加', exact: true }).click();
    await chooser.waitFor();
    assert.equal(await chooser.inputValue(), '');
    await chooser.selectOption(FAR);

    await box.getByRole('textbox', { name: '设备地址' }).fill('192.168.1.30');
    await box.locator('.connect-row').getByRole('button', { name: '连接', exact: true }).click();
    await toast(page, 'connected to 192.168.1.30:5555');
    assert.deepEqual(await callsOf(page, 'adb_connect'), [{ addr: '192.168.1.30:5555', server: FAR }]);

    await box.getByRole('button', { name: /附近的设备/ }).click();
    await page.locator('.nearby-item').first().waitFor();
    assert.deepEqual(await callsOf(page, 'adb_mdns_services'), [{ server: FAR }]);
    await box.scrollIntoViewIfNeeded();
    await page.screenshot({ path: screenshotPath('connect-via-zh.png') });
    await page.locator('.lang-switch').getByRole('button', { name: 'English' }).click();
    await box.getByRole('combobox', { name: 'adb used to connect and pair' }).waitFor();
    assert.equal(await box.locator('.server-pick option').first().innerText(), 'This computer');
    await page.screenshot({ path: screenshotPath('connect-via-en.png') });
    await page.locator('.lang-switch').getByRole('button', { name: '中文' }).click();

    // The QR pairing names the server it goes through and searches there.
    await box.getByRole('button', { name: '扫码配对' }).click();
    assert.match(await page.locator('.qr-via').innerText(), new RegExp(`经由主机 ${FAR}`));
    await page.waitForFunction(() => window.__mockCalls.filter((x) => x.cmd === 'adb_mdns_services').length >= 2);
    assert.ok((await callsOf(page, 'adb_mdns_services')).every((a) => a.server === FAR));
    await page.screenshot({ path: screenshotPath('connect-via-qr.png') });
    await page.keyboard.press('Escape');

    // Removed while chosen: the next connect is the local server's.
    await box.getByRole('button', { name: `移除主机 ${FAR}` }).click();
    await chooser.waitFor({ state: 'detached' });
    await box.locator('.recent-addr', { hasText: '192.168.1.30:5555' }).click();
    await page.waitForFunction(() => window.__mockCalls.filter((x) => x.cmd === 'adb_connect').length === 2);
    assert.deepEqual((await callsOf(page, 'adb_connect'))[1], { addr: '192.168.1.30:5555' });
    assert.deepEqual(b.problems, []);
    await page.close();
  });
});
