import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Api } from '../../bridge/api';
import type { AdbServer, MdnsDiscovery } from '../../bridge/contract';
import { ConnectBox } from './ConnectBox';
import type { View } from '../types';
import { fakeApi } from '../../testing/fakeApi';
import { t } from '../../i18n';

afterEach(cleanup);

const FAR = '10.0.0.2:5037';
const NEARBY: MdnsDiscovery = {
  supported: true,
  services: [{ name: 'adb-PIXEL-y2', service: '_adb-tls-connect._tcp', kind: 'connect', address: '192.168.1.7:41357' }],
};

/** The connect box over a backend that keeps a list of saved servers, FAR saved at the start. */
function setup(saved: string[] = [FAR]) {
  let list: AdbServer[] = saved.map((server) => ({ server, reachable: true }));
  const api = fakeApi({
    adbServers: vi.fn(async () => list),
    addAdbServer: vi.fn(async (addr: string) => (list = [...list, { server: addr, reachable: true }])),
    removeAdbServer: vi.fn(async (addr: string) => (list = list.filter((s) => s.server !== addr))),
    mdnsServices: vi.fn(async () => NEARBY),
    adbVersion: vi.fn(async () => ({ version: '35.0.2', major: 35, can_pair: true })),
    adbConnect: vi.fn(async () => 'connected'),
    adbPair: vi.fn(async () => 'Successfully paired'),
  });
  const s = { multiMode: false, multi: [], devices: [], batchProgress: {}, paths: null } as unknown as View;
  const deps = { api, flash: vi.fn(), onRefresh: vi.fn(async () => undefined), onPickDir: vi.fn(), setRecent: vi.fn() };
  render(<ConnectBox s={s} deps={deps} onMultiChange={vi.fn()} />);
  return api;
}

const chooser = () => screen.queryByRole('combobox', { name: t('connect.viaLabel') });
const type = (label: string, value: string) => fireEvent.input(screen.getByRole('textbox', { name: label }), { target: { value } });
const removeFar = async () => {
  fireEvent.click(screen.getByRole('button', { name: t('servers.removeLabel', { server: FAR }) }));
  await waitFor(() => expect(chooser()).toBeNull());
};

// How the choice stands when the step runs, and the server the step must name.
const CHOICES: [string, () => Promise<void>, string][] = [
  ['nothing chosen', async () => undefined, ''],
  ['the remote server chosen', async () => void fireEvent.change(chooser()!, { target: { value: FAR } }), FAR],
  [
    'the chosen server removed',
    async () => {
      fireEvent.change(chooser()!, { target: { value: FAR } });
      await removeFar();
    },
    '',
  ],
  [
    'the chosen server removed and added again',
    async () => {
      fireEvent.change(chooser()!, { target: { value: FAR } });
      await removeFar();
      type(t('servers.addressLabel'), FAR);
      fireEvent.click(screen.getByRole('button', { name: t('servers.add') }));
      await waitFor(() => expect(chooser()).not.toBeNull());
    },
    '',
  ],
];

// Each wireless step, and the call that shows which server it went to.
const STEPS: [string, (api: Api) => Promise<unknown[]>][] = [
  [
    'connect',
    async (api) => {
      type(t('connect.addressLabel'), '192.168.1.30');
      fireEvent.click(screen.getByRole('button', { name: t('connect.connect') }));
      await waitFor(() => expect(api.adbConnect).toHaveBeenCalled());
      return vi.mocked(api.adbConnect).mock.calls[0];
    },
  ],
  [
    'pair by code',
    async (api) => {
      fireEvent.click(screen.getByRole('button', { name: t('connect.pair') }));
      type(t('connect.pairLabel'), '192.168.1.30:37011');
      type(t('connect.codeLabel'), '123456');
      fireEvent.click(screen.getByRole('button', { name: t('connect.pair') }));
      await waitFor(() => expect(api.adbPair).toHaveBeenCalled());
      return vi.mocked(api.adbPair).mock.calls[0];
    },
  ],
  [
    'connect a nearby phone',
    async (api) => {
      fireEvent.click(screen.getByRole('button', { name: new RegExp(t('nearby.title')) }));
      fireEvent.click(await screen.findByRole('button', { name: `${t('connect.connect')} adb-PIXEL-y2 192.168.1.7:41357` }));
      await waitFor(() => expect(api.adbConnect).toHaveBeenCalled());
      // The list itself was asked from the same server.
      expect(new Set(vi.mocked(api.mdnsServices).mock.calls.map((c) => c[0]))).toEqual(
        new Set([vi.mocked(api.adbConnect).mock.calls[0][1]]),
      );
      return vi.mocked(api.adbConnect).mock.calls[0];
    },
  ],
  [
    'QR pairing searches',
    async (api) => {
      fireEvent.click(screen.getByRole('button', { name: t('nearby.qr') }));
      await waitFor(() => expect(api.mdnsServices).toHaveBeenCalled());
      return [vi.mocked(api.mdnsServices).mock.calls[0][0]];
    },
  ],
];

describe('the adb server the wireless steps go through', () => {
  it('offers no choice while no remote server is saved, and one once there is', async () => {
    const api = setup([]);
    await waitFor(() => expect(api.adbServers).toHaveBeenCalled());
    expect(chooser()).toBeNull();
    type(t('servers.addressLabel'), FAR);
    fireEvent.click(screen.getByRole('button', { name: t('servers.add') }));
    await waitFor(() => expect(chooser()).not.toBeNull());
    const options = Array.from(chooser()!.querySelectorAll('option'), (o) => [o.value, o.textContent]);
    expect(options).toEqual([['', t('connect.local')], [FAR, FAR]]);
    expect((chooser() as HTMLSelectElement).value).toBe('');
  });

  const cases = CHOICES.flatMap(([choice, arrange, server]) =>
    STEPS.map(([step, act]) => ({ step, choice, arrange, act, server })),
  );
  it.each(cases)('$step with $choice names server $server', async ({ arrange, act, server }) => {
    const api = setup();
    await waitFor(() => expect(chooser()).not.toBeNull());
    await arrange();
    const args = await act(api);
    expect(args.at(-1)).toBe(server);
  });
});
