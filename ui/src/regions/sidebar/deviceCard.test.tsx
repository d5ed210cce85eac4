import { cleanup, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MdnsService } from '../../bridge/contract';
import { DeviceCard } from './DeviceCard';
import { factsHint, isReady, stateLine, stateName } from './deviceState';
import { NearbyBox } from './NearbyBox';
import { dev } from '../../testing/fakeApi';
import { t } from '../../i18n';

afterEach(cleanup);

const NO_PERMISSIONS =
  'no permissions (user kx is not in the plugdev group); see [http://developer.android.com/tools/device.html]';

describe('device states in the user’s words', () => {
  // Every state adb's connection_state names, and the one that runs on.
  it.each([
    ['device', '', ''],
    ['offline', '离线', '离线：请重新插拔数据线，或点“重连离线”'],
    ['unauthorized', '未授权', '未授权，请查看手机屏幕'],
    ['recovery', '恢复模式', '恢复模式'],
    ['sideload', '侧载模式', '侧载模式'],
    ['bootloader', 'Bootloader 模式', 'Bootloader 模式'],
    ['host', '主机模式', '主机模式'],
    ['rescue', '救援模式', '救援模式'],
    ['authorizing', '正在授权', '正在授权'],
    ['connecting', '正在连接', '正在连接'],
    ['detached', '已分离', '已分离'],
    ['unknown', '状态未知', '状态未知'],
    [NO_PERMISSIONS, '无 USB 权限', t('state.noPermissionsHint')],
    ['no permissions; see [http://developer.android.com/tools/device.html]', '无 USB 权限', t('state.noPermissionsHint')],
  ])('%j reads %j', (state, name, line) => {
    expect(stateName(state)).toBe(name);
    if (!isReady(state)) expect(stateLine(state)).toBe(line);
  });

  it('the facts area of a phone waiting for the user asks for the permission', () => {
    expect(factsHint('unauthorized')).toBe('请在手机上允许 USB 调试');
    expect(factsHint('device')).toBeNull();
  });
});

function card(serial: string, state = 'device', ownModel?: string) {
  // The listing's model, with adb's '_' for '-' read as a space.
  const d = { ...dev(serial, state, 'SM A536B'), is_tcpip: serial.includes(':') || serial.endsWith('._adb-tls-connect._tcp') };
  render(
    <DeviceCard device={d} ownModel={ownModel} active={false} multiMode={false} checked={false}
      onClick={vi.fn()} onWireless={vi.fn()} onReconnect={vi.fn()} />,
  );
}

describe('device card', () => {
  it('a phone adb connected by its mDNS name is wireless: no 转无线, but 断开 and 重连', () => {
    card('adb-R58M30ABCDE-lL2him (2)._adb-tls-connect._tcp');
    expect(screen.getByText('无线')).toBeTruthy();
    expect(screen.queryByText('转无线')).toBeNull();
    expect(screen.getByText('断开')).toBeTruthy();
    expect(screen.getByText('重连')).toBeTruthy();
  });

  it('a USB phone offers 转无线', () => {
    card('R58M30ABCDE');
    expect(screen.getByText('转无线')).toBeTruthy();
    expect(document.querySelector('.device-name')?.textContent).toBe('SM A536B');
  });

  it('shows the phone’s own model name once known', () => {
    card('R58M30ABCDE', 'device', 'SM-A536B');
    expect(document.querySelector('.device-name')?.textContent).toBe('SM-A536B');
  });

  it('a phone without USB permission says how to mend it, not adb’s sentence', () => {
    card('0123456789ABCDEF', NO_PERMISSIONS);
    expect(document.querySelector('.device-status')?.textContent).toBe(t('state.noPermissionsHint'));
    expect(document.querySelector('.device-main')?.getAttribute('aria-label')).toContain('无 USB 权限');
  });
});

describe('nearby phones', () => {
  it('a phone with no IPv4 address is shown so and not offered', async () => {
    const services: MdnsService[] = [
      { name: 'adb-R58M-x1', service: '_adb-tls-connect._tcp', kind: 'connect', address: ':37011' },
      { name: 'adb-PIXEL-y2', service: '_adb-tls-connect._tcp', kind: 'connect', address: '192.168.1.7:41357' },
    ];
    const onConnect = vi.fn();
    render(
      <NearbyBox api={{ mdnsServices: vi.fn(async () => ({ supported: true, services })) }} server="" onConnect={onConnect}
        onPairAt={vi.fn()} onQrPair={vi.fn()} />,
    );
    screen.getByRole('button', { name: /附近的设备/ }).click();
    await screen.findByText('无 IPv4 地址');
    expect(screen.queryByRole('button', { name: /连接 adb-R58M-x1/ })).toBeNull();
    expect(screen.getByRole('button', { name: '连接 adb-PIXEL-y2 192.168.1.7:41357' })).toBeTruthy();
  });
});
