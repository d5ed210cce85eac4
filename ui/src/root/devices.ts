import { errorText, type Api } from '../bridge/api';
import type { Device, DeviceInfo } from '../bridge/contract';
import { GONE, isReady } from '../regions/sidebar/deviceState';
import { deviceKey, findDevice } from './deviceKey';
import { pickSelection } from './rules';
import { asError, type Flash } from './toast';
import type { RootState } from './state';
import type { Store } from './store';
import { t } from '../i18n';

/** The selected device's list entry as a comparable text; '' when it is not listed. */
function entryOf(s: RootState): string {
  const device = findDevice(s.devices, s.selected);
  return device ? JSON.stringify(device) : '';
}

export function createDeviceOps(store: Store<RootState>, api: Api, flash: Flash) {
  async function refresh(): Promise<void> {
    store.set({ busy: true });
    try {
      const devices = await api.listDevices();
      store.set((s) => ({ devices, selected: pickSelection(devices, s.selected) }));
    } catch (e) {
      flash(t('root.devicesFailed', { error: errorText(e) }), asError);
    } finally {
      store.set({ busy: false });
    }
  }

  /**
   * A list from the backend's live tracking replaces the shown one. The
   * selection and the ticks of devices that stay are kept; a device that left
   * stays shown, marked, until the next refresh (or until it comes back), and
   * loses its tick so that no batch is sent to it. Devices are told apart by
   * server and serial (deviceKey).
   */
  function applyTracked(list: Device[]): void {
    store.set((s) => {
      const listed = new Set(list.map(deviceKey));
      const departed = s.devices.filter((d) => !listed.has(deviceKey(d))).map((d) => ({ ...d, state: GONE }));
      const devices = [...list, ...departed];
      return { devices, selected: pickSelection(devices, s.selected), multi: s.multi.filter((x) => listed.has(x)) };
    });
  }

  /**
   * Asks the backend to follow the device lists. Where it cannot (an adb
   * too old for tracking), no list ever comes and the refresh button does
   * what it always did: nothing to tell the user.
   */
  function startTracking(): void {
    api.trackDevices().catch(() => undefined);
  }

  async function pickDir(dir: string): Promise<void> {
    try {
      const paths = await api.setDir(dir);
      store.set({ paths });
    } catch (e) {
      flash(errorText(e), asError);
      return;
    }
    await refresh();
    flash(t('root.dirSwitched'));
  }

  /**
   * Reloads the device information whenever the selection changes or the
   * selected device's own entry does (it came back, was authorised). A new
   * selection drops the old device's facts at once (the grid shows that it is
   * loading), so they never stand under the new device's name. The quick
   * facts and the battery are asked for at the same time and shown as each
   * comes. Answers are tagged with a request number and with their device
   * key: a late answer for an earlier request can never overwrite the current
   * one. The facts are asked of the device's own adb server.
   */
  function watchInfo(): () => void {
    let latest = 0;
    const load = (s: RootState) => {
      const ticket = ++latest;
      const key = s.selected;
      if (key === null) {
        if (s.info !== null || s.infoSerial !== null) store.set({ info: null, infoSerial: null, infoError: null });
        return;
      }
      if (s.infoSerial !== key && (s.info !== null || s.infoSerial !== null)) {
        store.set({ info: null, infoSerial: null, infoError: null });
      }
      const device = findDevice(s.devices, key);
      // A device that is not ready has no facts to give: the facts area says
      // why, and asking would only run adb for nothing (and, while adb is
      // restarted, start a server of its own). Its facts are read when it is
      // ready again.
      if (device && !isReady(device.state)) return;
      const serial = device?.serial ?? key;
      const server = device?.server;
      const current = () => ticket === latest && store.get().selected === key;
      // The battery that came before the other facts waits for them.
      let battery: string | null = null;
      const settle = (info: DeviceInfo | null, infoError: string | null) => {
        if (!current()) return;
        store.set((now) => ({
          info: info && { ...info, battery },
          infoSerial: key,
          infoError,
          models: info?.model ? { ...now.models, [key]: info.model } : now.models,
        }));
      };
      api.deviceInfo(serial, 'quick', server).then(
        (info) => settle(info ?? null, null),
        (e: unknown) => settle(null, t('root.infoFailed', { error: errorText(e) })),
      );
      // A battery that cannot be read stays unknown; the quick facts say why.
      api.deviceInfo(serial, 'slow', server).then(
        (slow) => {
          if (!current()) return;
          battery = slow?.battery ?? null;
          store.set((now) => (now.info && now.infoSerial === key ? { info: { ...now.info, battery } } : {}));
        },
        () => undefined,
      );
    };
    load(store.get());
    return store.subscribe((next, prev) => {
      if (next.selected !== prev.selected || entryOf(next) !== entryOf(prev)) load(next);
    });
  }

  return { refresh, pickDir, watchInfo, applyTracked, startTracking };
}
