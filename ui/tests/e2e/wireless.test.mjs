import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import jsQR from 'jsqr';
import { screenshotPath, startBrowser } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

async function useTheme(page, theme) {
  const current = () => page.evaluate(() => document.documentElement.dataset.theme);
  if ((await current()) !== theme) await page.getByRole('button', { name: '切换主题' }).click();
  assert.equal(await current(), theme);
}

/** The text a phone reads from the dialog's QR code, or null while none is drawn. */
async function scanQrNow(page) {
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.querySelector('.qr-code canvas');
    const image = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    return { width: image.width, height: image.height, data: Array.from(image.data) };
  });
  return jsQR(Uint8ClampedArray.from(data), width, height)?.data ?? null;
}

/** The code as soon as one is drawn: the QR library loads with the first dialog, so the canvas starts blank. */
async function scanQr(page) {
  const deadline = Date.now() + 10_000;
  for (;;) {
    const text = await scanQrNow(page);
    if (text !== null || Date.now() > deadline) return text;
    await page.waitForTimeout(50);
  }
}

describe('wireless: nearby devices and QR pairing', () => {
  for (const theme of ['light', 'dark']) {
    it(`pairing dialog in the ${theme} theme shows a readable QR code with fresh credentials`, async () => {
      const page = await b.openFresh();
      await useTheme(page, theme);
      await page.getByRole('button', { name: /附近的设备/ }).click();
      await page.locator('.nearby-item').first().waitFor();
      await page.getByRole('button', { name: '扫码配对' }).click();
      await page.locator('.qr-step.active', { hasText: '等待手机扫码' }).waitFor();
      const first = await scanQr(page);
      assert.match(first, /^WIFI:T:ADB;S:kestrix-[a-z2-9]{10};P:[a-z2-9]{16};;$/);
      await page.waitForTimeout(300);
      await page.screenshot({ path: screenshotPath(`qr-pairing-${theme}.png`) });
      // A new attempt never reuses the name or the password.
      await page.getByRole('button', { name: '取消' }).click();
      await page.getByRole('button', { name: '扫码配对' }).click();
      await page.locator('.qr-step.active').waitFor();
      const second = await scanQr(page);
      assert.ok(second && second !== first);
      const [, name1, pass1] = first.match(/S:([^;]+);P:([^;]+)/);
      assert.ok(!second.includes(name1) && !second.includes(pass1));
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.qr-dialog').count(), 0);
      await page.close();
    });
  }

  it('nearby list names each phone, its address and what it offers', async () => {
    const page = await b.openFresh();
    await page.getByRole('button', { name: /附近的设备/ }).click();
    const items = page.locator('.nearby-item');
    await items.nth(1).waitFor();
    assert.deepEqual(await items.allInnerTexts(), [
      'adb-2211133C-Xq3PzA\n192.168.68.233:41357可连接\n连接',
      'adb-PA9X1234ABCD-k2Jd8s\n192.168.68.57:37011可配对\n配对',
    ]);
    // A pairing offer fills the pairing form; the code is the user's to type.
    await items.nth(1).getByRole('button', { name: /^配对/ }).click();
    assert.equal(await page.getByLabel('配对地址').inputValue(), '192.168.68.57:37011');
    await page.close();
  });

  it('an adb too old for discovery is said once, in the list', async () => {
    const { page } = await b.openNative({
      get_paths: { dir: '/opt/scrcpy', scrcpy: '/opt/scrcpy/scrcpy', adb: '/opt/scrcpy/adb', version: 'scrcpy 3.3' },
      list_devices: [],
      list_sessions: [],
      adb_mdns_services: { supported: false, services: [] },
    });
    await page.getByRole('button', { name: /附近的设备/ }).click();
    const note = page.locator('.nearby-note');
    await note.waitFor();
    assert.match(await note.innerText(), /adb 版本过旧/);
    assert.equal(await page.locator('.toast').count(), 0);
    await page.close();
  });
});

describe('dropping files', () => {
  it('shows the drop target while dragging and each device’s outcome after the drop', async () => {
    const page = await b.openFresh();
    await page.locator('.device-card').first().click();
    await page.evaluate(() => window.__mockEmit('file-drag', { over: true }));
    const target = page.locator('.drop-target');
    await target.waitFor();
    assert.match(await target.innerText(), /目标：Xiaomi 2211133C/);
    await page.screenshot({ path: screenshotPath('drop-target-light.png') });
    await page.evaluate(() =>
      window.__mockEmit('files-dropped', { paths: ['/home/ana/app.apk', '/home/ana/照片 1.png'], refused: 0 }),
    );
    await page.locator('.toast', { hasText: '发送 照片 1.png' }).waitFor();
    assert.equal(await target.count(), 0);
    assert.equal(
      await page.locator('.toast-text').innerText(),
      '安装 app.apk: 1/1 成功\nXiaomi 2211133C: 成功\n发送 照片 1.png 到 /sdcard/Download/: 1/1 成功\nXiaomi 2211133C: 成功',
    );
    await page.close();
  });
});
