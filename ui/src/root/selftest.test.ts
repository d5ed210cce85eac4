import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DeviceInfo } from '../bridge/contract';
import { buildReport, runSelftest } from './selftest';
import { dev, fakeApi } from '../testing/fakeApi';

afterEach(() => {
  document.body.innerHTML = '';
  vi.useRealTimers();
});

function page() {
  document.body.innerHTML = `
    <div class="brand-name">Kestrix</div>
    <div class="device-card"></div><div class="device-card"></div>
    <button class="tab"></button><div class="tabs"></div><span class="tab-count"></span>
    <div class="arg-row"></div>
    <pre class="cmd-code">  scrcpy -s A  </pre><pre class="cmd-code">other</pre>`;
}

describe('readiness report', () => {
  it('has its members in order, counts elements by exact class and reads the first preview', async () => {
    page();
    const info = { model: 'M', brand: null } as unknown as DeviceInfo;
    const api = fakeApi({ listDevices: vi.fn(async () => [dev('A'), dev('B')]), deviceInfo: vi.fn(async () => info) });
    const report = JSON.parse(await buildReport(api));
    expect(Object.keys(report)).toEqual(['ts', 'brand', 'deviceCards', 'tabs', 'argRows', 'cmd', 'bodyLen', 'devices', 'info']);
    expect(report).toMatchObject({ brand: 'Kestrix', deviceCards: 2, tabs: 1, argRows: 1, cmd: 'scrcpy -s A', devices: ['A', 'B'], info });
    expect(report.ts).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(api.deviceInfo).toHaveBeenCalledWith('A');
  });

  it('gives nulls and an empty list when the page and the backend have nothing', async () => {
    const api = fakeApi({ listDevices: vi.fn(() => Promise.reject('未找到 adb')) });
    const text = await buildReport(api);
    expect(text).not.toMatch(/\s"|":\s/);
    expect(JSON.parse(text)).toMatchObject({ brand: null, deviceCards: 0, cmd: null, devices: [], info: null });
    expect(api.deviceInfo).not.toHaveBeenCalled();
  });

  it('a failed device information gives null', async () => {
    const api = fakeApi({ deviceInfo: vi.fn(() => Promise.reject('x')) });
    expect(JSON.parse(await buildReport(api)).info).toBeNull();
  });

  it.each([
    ['on', vi.fn(async () => true), 1],
    ['off', vi.fn(async () => false), 0],
    ['failing', vi.fn(() => Promise.reject('x')), 0],
  ])('self-test %s sends %i report(s), 3,000 ms later', async (_, selftestEnabled, reports) => {
    vi.useFakeTimers();
    const api = fakeApi({ selftestEnabled });
    void runSelftest(api);
    await vi.advanceTimersByTimeAsync(2999);
    expect(api.reportReady).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(api.reportReady).toHaveBeenCalledTimes(reports);
  });
});
