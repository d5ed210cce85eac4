import { errorText, type Api } from '../bridge/api';
import { pickSelection } from './rules';
import type { RootState } from './state';
import type { Store } from './store';

export function createDeviceOps(store: Store<RootState>, api: Api, flash: (t: string) => void) {
  async function refresh(): Promise<void> {
    store.set({ busy: true });
    try {
      const devices = await api.listDevices();
      store.set((s) => ({ devices, selected: pickSelection(devices, s.selected) }));
    } catch (e) {
      flash(`设备列表获取失败: ${errorText(e)}`);
    } finally {
      store.set({ busy: false });
    }
  }

  async function pickDir(dir: string): Promise<void> {
    try {
      const paths = await api.setDir(dir);
      store.set({ paths });
    } catch (e) {
      flash(errorText(e));
      return;
    }
    await refresh();
    flash('已切换 scrcpy 目录');
  }

  /**
   * Reloads the device information whenever the selection or the list changes.
   * Answers are tagged with a request number so a late answer for an earlier
   * selection can never overwrite the current one.
   */
  function watchInfo(): () => void {
    let latest = 0;
    const load = (s: RootState) => {
      const ticket = ++latest;
      const serial = s.selected;
      if (serial === null) {
        if (s.info !== null) store.set({ info: null });
        return;
      }
      api.deviceInfo(serial).then(
        (info) => ticket === latest && store.set({ info }),
        () => ticket === latest && store.set({ info: null }),
      );
    };
    load(store.get());
    return store.subscribe((next, prev) => {
      if (next.selected !== prev.selected || next.devices !== prev.devices) load(next);
    });
  }

  return { refresh, pickDir, watchInfo };
}
