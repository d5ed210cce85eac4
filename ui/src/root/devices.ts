import { errorText, type Api } from '../bridge/api';
import type { DeviceInfo } from '../bridge/records';
import { pickSelection } from './rules';
import { asError, type Flash } from './toast';
import type { RootState } from './state';
import type { Store } from './store';
import { t } from '../i18n';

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
   * Reloads the device information whenever the selection or the list changes.
   * A new selection drops the old device's facts at once (the grid shows that
   * it is loading), so they never stand under the new device's name. Answers
   * are tagged with a request number and with their serial: a late answer for
   * an earlier request can never overwrite the current one.
   */
  function watchInfo(): () => void {
    let latest = 0;
    const load = (s: RootState) => {
      const ticket = ++latest;
      const serial = s.selected;
      if (serial === null) {
        if (s.info !== null || s.infoSerial !== null) store.set({ info: null, infoSerial: null, infoError: null });
        return;
      }
      if (s.infoSerial !== serial && (s.info !== null || s.infoSerial !== null)) {
        store.set({ info: null, infoSerial: null, infoError: null });
      }
      const settle = (info: DeviceInfo | null, infoError: string | null) => {
        if (ticket !== latest || store.get().selected !== serial) return;
        store.set((now) => ({
          info,
          infoSerial: serial,
          infoError,
          models: info?.model ? { ...now.models, [serial]: info.model } : now.models,
        }));
      };
      api.deviceInfo(serial).then(
        (info) => settle(info ?? null, null),
        (e: unknown) => settle(null, t('root.infoFailed', { error: errorText(e) })),
      );
    };
    load(store.get());
    return store.subscribe((next, prev) => {
      if (next.selected !== prev.selected || next.devices !== prev.devices) load(next);
    });
  }

  return { refresh, pickDir, watchInfo };
}
