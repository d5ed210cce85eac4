import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { recordToasts, screenshotPath, startBrowser, toast } from './harness.mjs';

let b;
before(async () => (b = await startBrowser()));
after(async () => b?.close());

const cards = (page) => page.locator('.device-card');

describe('device sidebar', () => {
  it('shows the brand, the version and every card state', async () => {
    const page = await b.openFresh();
    assert.equal(await page.locator('.brand-name').innerText(), 'Kestrix');
    assert.equal(await page.locator('.brand-ver').innerText(), 'scrcpy 5.0.1');
    assert.match(await page.locator('.side-label').first().innerText(), /设备 \(3\)/);
    const third = cards(page).nth(2);
    assert.match(await third.getAttribute('class'), /offline/);
    assert.equal(await third.locator('.device-status').innerText(), '未授权，请查看手机屏幕');
    assert.equal(await third.locator('.device-name').innerText(), 'emulator-5554');
    assert.deepEqual(await page.locator('.badge.wifi, .badge.usb').allInnerTexts(), ['无线', 'USB', 'USB']);
    assert.deepEqual(await cards(page).first().locator('.device-actions button').allInnerTexts(), ['断开', '重连']);
    await page.close();
  });

  it('selects by click and by keyboard; card buttons never select', async () => {
    const page = await b.openFresh();
    const toasts = await recordToasts(page);
    await cards(page).nth(1).getByRole('button', { name: '转无线' }).click();
    await toast(page, '已切换 tcpip，请用 IP 连接');
    assert.deepEqual(await toasts(), ['正在开启无线调试…', '已切换 tcpip，请用 IP 连接']);
    assert.match(await page.locator('.device-card.active').innerText(), /192\.168\.68\.233/);
    await cards(page).nth(1).locator('.device-main').focus();
    await page.keyboard.press('Enter');
    assert.match(await page.locator('.device-card.active').innerText(), /PA9X1234ABCD/);
    assert.match(await page.locator('.target-chip').innerText(), /Pixel 8 Pro/);
    await page.close();
  });

  it('multi-select ticks without selecting, runs batches, selects all and resets on leaving', async () => {
    const page = await b.openFresh();
    await page.getByRole('button', { name: '多选设备（批量操作）' }).click();
    assert.equal(await cards(page).locator('.device-actions button').count(), 0);
    assert.equal(await cards(page).locator('.dot').count(), 0);
    assert.equal(await cards(page).locator('.checkbox').count(), 3);
    assert.ok(await page.locator('.batch-grid button:disabled').count() === 4, 'batch buttons wait for ticks');
    await cards(page).nth(1).click();
    await cards(page).nth(0).click();
    assert.equal(await page.locator('.device-card.checked').count(), 2);
    assert.match(await page.locator('.device-card.active').innerText(), /192\.168\.68\.233/);
    assert.match(await page.locator('.picked').innerText(), /已选 2/);
    assert.match(await page.locator('.batch-box .side-label').innerText(), /批量操作（2 台）\s*全选/);
    assert.equal(await page.locator('.launch-area .btn', { hasText: '批量启动' }).innerText(), '⧉ 批量启动 (2)');
    await page.getByRole('button', { name: '唤醒' }).click();
    await toast(page, '唤醒: 2/2 成功');
    await page.getByRole('button', { name: '强停微信' }).click();
    await toast(page, '强停: 2/2 成功');
    await page.getByRole('button', { name: '装 APK' }).click(); // the mock's picker answers as cancelled
    await page.getByRole('button', { name: '全选' }).click();
    assert.equal(await page.locator('.device-card.checked').count(), 3);
    await page.getByRole('button', { name: '全不选' }).click();
    assert.equal(await page.locator('.device-card.checked').count(), 0);
    await cards(page).nth(2).click();
    await page.getByRole('button', { name: '退出多选' }).click();
    await page.getByRole('button', { name: '多选设备（批量操作）' }).click();
    assert.equal(await page.locator('.device-card.checked').count(), 0);
    await page.close();
  });

  it('connects with the default port, keeps four recent addresses and forgets one', async () => {
    const page = await b.openFresh();
    const field = page.getByPlaceholder('192.168.1.10:5555');
    for (const a of ['10.0.0.1', '10.0.0.2:7000', '10.0.0.3', '10.0.0.4', '10.0.0.5', '10.0.0.6']) {
      await field.fill(a);
      await field.press('Enter');
      await toast(page, 'connected to');
    }
    const shown = () => page.locator('.recent-addr').allInnerTexts();
    assert.deepEqual(await shown(), ['10.0.0.6:5555', '10.0.0.5:5555', '10.0.0.4:5555', '10.0.0.3:5555']);
    await page.getByRole('button', { name: '移除记录 10.0.0.5:5555' }).click();
    assert.deepEqual(await shown(), ['10.0.0.6:5555', '10.0.0.4:5555', '10.0.0.3:5555', '10.0.0.2:7000']);
    await page.locator('.recent-addr', { hasText: '10.0.0.3:5555' }).click();
    await page.waitForFunction(() => document.querySelector('.recent-addr')?.textContent === '10.0.0.3:5555');
    await field.fill('   ');
    await page.getByRole('button', { name: '连接', exact: true }).click();
    assert.equal((await shown()).length, 4);
    await page.close();
  });

  it('pairs, then returns to connect mode with the host and the default port', async () => {
    const page = await b.openFresh();
    await page.locator('.connect-box .side-label button', { hasText: /^配对$/ }).click();
    assert.match(await page.locator('.connect-box > .side-label').innerText(), /无线配对/);
    await page.getByPlaceholder('配对地址 ip:port').fill('192.168.1.20:37011');
    await page.getByPlaceholder('6 位配对码').fill('123456');
    await page.getByPlaceholder('6 位配对码').press('Enter');
    await toast(page, '配对完成');
    assert.equal(await page.getByPlaceholder('192.168.1.10:5555').inputValue(), '192.168.1.20:5555');
    await page.close();
  });

  it('maintenance buttons and the folder line work against the mock without errors', async () => {
    const page = await b.openFresh();
    await page.getByRole('button', { name: '📁 目录' }).click();
    await page.getByRole('button', { name: '重连离线' }).click();
    await toast(page, '已重连离线设备');
    await page.getByRole('button', { name: '重启 adb' }).click();
    // It asks first: the restart drops every wireless phone.
    await page.locator('.confirm-dialog', { hasText: '断开所有无线设备' }).waitFor();
    await page.locator('.confirm-dialog').getByRole('button', { name: '重启', exact: true }).click();
    await toast(page, 'adb 已重启');
    await page.getByTitle('点击打开目录').click();
    assert.equal(await page.getByTitle('点击打开目录').innerText(), 'D:\\scrcpy');
    assert.deepEqual(b.problems, []);
    await page.close();
  });
});

describe('devices of several adb servers, as the backend follows them', () => {
  const local = { serial: 'R5CT1', state: 'device', model: 'Galaxy', product: 'p', device: 'd', transport_id: '1', is_tcpip: false };
  const far = { ...local, serial: 'LAB01', model: 'Pixel_8', server: '10.0.0.5:5037' };
  const NATIVE = {
    get_paths: { dir: '/opt/scrcpy', scrcpy: '/opt/scrcpy/scrcpy', adb: '/opt/scrcpy/adb', version: 'scrcpy 3.3.1' },
    list_devices: [local, far],
    device_info: { model: 'Galaxy', brand: 'S', android: '14', sdk: '34', resolution: null, density: null, battery: null, ip: null, abi: null },
    list_sessions: [],
    track_devices: true,
    adb_servers: [{ server: '10.0.0.5:5037', reachable: true }],
    selftest_enabled: false,
  };
  const send = (page, devices) =>
    page.evaluate((list) => window.__kestrix.events([{ event: 'devices-changed', payload: list }]), devices);

  it('groups the cards by server, local first, and follows the live list without refreshing', async () => {
    const { page } = await b.openNative(NATIVE);
    await page.locator('.server-head').first().waitFor();
    assert.deepEqual(await page.locator('.server-head').allInnerTexts(), ['本机', '主机 10.0.0.5:5037']);
    assert.deepEqual(await page.locator('.server-box .recent-addr').allInnerTexts(), ['10.0.0.5:5037']);

    // The other server stops answering; then a new phone arrives and the local one leaves.
    await send(page, [local, { ...far, state: 'unreachable' }]);
    await page.locator('.device-status', { hasText: '所在主机无响应，恢复后自动显示' }).waitFor();
    const late = { ...local, serial: 'NEW9', model: 'Nova' };
    await send(page, [late, { ...far, state: 'unreachable' }]);
    await page.locator('.device-status', { hasText: '已断开，刷新后不再显示' }).waitFor();
    assert.deepEqual(await page.locator('.device-serial').allInnerTexts(), ['NEW9', 'R5CT1', 'LAB01']);
    await page.screenshot({ path: screenshotPath('sidebar-servers.png') });
    await page.close();
  });

  it('the same serial on two servers is two devices, selected, ticked and reached apart', async () => {
    const page = await b.openFresh();
    await cards(page).first().waitFor();
    const twin = { ...local, model: 'Pixel_8', server: '10.0.0.5:5037' };
    await page.evaluate((list) => window.__mockEmit('devices-changed', list), [local, twin]);
    await page.locator('.server-head').first().waitFor();
    // (The mock's own phones stay listed as gone.)
    const serials = await page.locator('.device-serial').allInnerTexts();
    assert.equal(serials.filter((x) => x === 'R5CT1').length, 2);
    // The local server's group comes first. (A card's name becomes the model its facts give.)
    const near = cards(page).filter({ hasText: 'R5CT1' }).first();
    const far = cards(page).filter({ hasText: 'R5CT1' }).last();

    // Selecting the other server's R5CT1 selects it alone, and the preview says how scrcpy reaches it.
    await far.click();
    assert.equal(await page.locator('.device-card.active').count(), 1);
    assert.match(await far.getAttribute('class'), /active/);
    assert.match(await page.locator('.target-chip').innerText(), /R5CT1\s*主机 10\.0\.0\.5:5037/);
    await page.locator('.cmd-code', { hasText: 'ADB_SERVER_SOCKET' }).waitFor();
    assert.match(
      await page.locator('.cmd-code').first().innerText(),
      /^ADB_SERVER_SOCKET=tcp:10\.0\.0\.5:5037 \S+ -s R5CT1 --tunnel-host=10\.0\.0\.5( |$)/,
    );
    await page.locator('.launch-btn').click();
    await toast(page, '已启动会话 #11');
    await page.getByRole('button', { name: '📷 截图' }).click();
    await page.locator('.toast', { hasText: '截图已保存' }).waitFor();
    // The local one's preview has no variable.
    await near.click();
    await page.waitForFunction(() => !document.querySelector('.cmd-code')?.textContent?.includes('ADB_SERVER_SOCKET'));

    // One tick is one device; the batch names each device's server.
    await page.getByRole('button', { name: '多选设备（批量操作）' }).click();
    await far.click();
    assert.equal(await page.locator('.device-card.checked').count(), 1);
    assert.match(await far.getAttribute('class'), /checked/);
    await near.click();
    await page.getByRole('button', { name: '唤醒' }).click();
    await toast(page, '唤醒: 2/2 成功');

    const calls = await page.evaluate(() => window.__mockCalls.filter((c) => ['launch_scrcpy', 'take_screenshot', 'adb_batch'].includes(c.cmd)));
    assert.deepEqual(
      calls.map((c) => [c.cmd, c.args.serial ?? c.args.serials, c.args.server ?? c.args.servers ?? '']),
      [
        ['launch_scrcpy', 'R5CT1', '10.0.0.5:5037'],
        ['take_screenshot', 'R5CT1', '10.0.0.5:5037'],
        ['adb_batch', ['R5CT1', 'R5CT1'], ['10.0.0.5:5037', '']],
      ],
    );
    await page.close();
  });
});
