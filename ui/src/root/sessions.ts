import { errorText, type Api } from '../bridge/api';
import type { ExitNotice, Session } from '../bridge/records';
import { batchCandidates, fileName, launchTitle, markEnded, mergePoll } from './rules';
import { derive, type RootState } from './state';
import type { Store } from './store';

export const POLL_MS = 2000;

export function createSessionOps(
  store: Store<RootState>,
  api: Api,
  flash: (t: string) => void,
  refresh: () => Promise<void>,
) {
  async function poll(): Promise<void> {
    try {
      const polled = await api.listSessions();
      store.set((s) => ({ sessions: mergePoll(s.sessions, polled) }));
    } catch {
      // a failed poll is silent; the next one tries again
    }
  }

  function onExit(notice: ExitNotice): void {
    store.set((s) => ({ sessions: markEnded(s.sessions, notice.session_id) }));
    void refresh();
  }

  async function launch(): Promise<void> {
    const s = store.get();
    if (s.selected === null) {
      flash('请先选择一个设备');
      return;
    }
    store.set({ busy: true });
    try {
      const title = launchTitle(s.values, s.info, s.selected);
      const session = await api.launch(s.selected, derive(s).argv, title);
      store.set((cur) => ({ sessions: [...cur.sessions, session] }));
      flash(`已启动会话 #${session.id}`);
    } catch (e) {
      flash(`启动失败: ${errorText(e)}`);
    } finally {
      store.set({ busy: false });
    }
  }

  async function launchMulti(): Promise<void> {
    const s = store.get();
    const candidates = batchCandidates(s.multi, s.devices);
    if (candidates.length === 0) {
      flash('请先勾选要批量启动的设备');
      return;
    }
    store.set({ busy: true });
    const argv = derive(s).argv;
    const started: Session[] = [];
    try {
      for (const d of candidates) {
        try {
          started.push(await api.launch(d.serial, argv, d.model || d.serial));
        } catch (e) {
          flash(`${d.serial} 启动失败: ${errorText(e)}`);
        }
      }
    } finally {
      store.set((cur) => ({ sessions: [...cur.sessions, ...started], busy: false }));
    }
    flash(`批量启动 ${started.length}/${candidates.length} 台`);
  }

  async function screenshot(): Promise<void> {
    const serial = store.get().selected;
    if (serial === null) {
      flash('请先选择设备');
      return;
    }
    try {
      const path = await api.takeScreenshot(serial, '');
      flash(`截图已保存: ${fileName(String(path))}`);
    } catch (e) {
      flash(`截图失败: ${errorText(e)}`);
    }
  }

  async function stop(id: number): Promise<void> {
    try {
      await api.stopSession(id);
      store.set((s) => ({ sessions: markEnded(s.sessions, id) }));
    } catch (e) {
      flash(errorText(e));
    }
  }

  async function clearEnded(): Promise<void> {
    try {
      await api.clearSessions();
      const sessions = await api.listSessions();
      store.set({ sessions });
    } catch {
      // silent by design: the list simply stays as it was
    }
  }

  /** Runs a scrcpy listing for the selected device; its failure is the caller's to show. */
  async function query(flag: string): Promise<string> {
    const serial = store.get().selected;
    if (serial === null) return '';
    return (await api.scrcpyQuery(serial, flag)) ?? '';
  }

  return { poll, onExit, launch, launchMulti, screenshot, stop, clearEnded, query };
}
