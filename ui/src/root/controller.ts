import { errorText, type Api } from '../bridge/api';
import { matchingPreset, presetValues, setOptionValue, type OptionValue } from '../options/values';
import { loadCloseChoice, loadDarkTheme, loadLang, loadValues, saveLang, saveTheme, saveValues } from '../storage';
import { createCloseOps } from './closing';
import { createDeviceOps } from './devices';
import { handleDrop } from './drop';
import { createLogStore } from './logStore';
import { createQuestions } from './question';
import { runSelftest } from './selftest';
import { createSessionOps, POLL_MS } from './sessions';
import { initialState, targetOf, type RootState } from './state';
import { createStore } from './store';
import { asError, createFlash } from './toast';
import { lang, locale, setLang, t, type Lang } from '../i18n';
import { findDevice } from './deviceKey';

export type Root = ReturnType<typeof createRoot>;

/** The page's shared state and every operation that touches the backend. */
export function createRoot(api: Api, doc: Document = document) {
  setLang(loadLang());
  const store = createStore<RootState>(initialState(loadValues(), loadDarkTheme(), loadCloseChoice(), lang()));
  const { flash, dismiss } = createFlash(store);
  const devices = createDeviceOps(store, api, flash);
  const questions = createQuestions(store);
  const sessions = createSessionOps(store, api, flash, devices.refresh, questions.ask);
  const closing = createCloseOps(store, api, flash, sessions.stopAll);
  const log = createLogStore();

  const ops = {
    flash,
    onDismissToast: dismiss,
    onRefresh: devices.refresh,
    onSelect: (serial: string) => store.set({ selected: serial }),
    onPickDir: devices.pickDir,
    onToggleTheme: () => store.set((s) => ({ dark: !s.dark })),
    // The texts module first, so that the re-render this causes reads the new language.
    onLang: (l: Lang) => {
      setLang(l);
      store.set({ lang: l });
    },
    onToggleMulti: () => store.set((s) => (s.multiMode ? { multiMode: false, multi: [] } : { multiMode: true })),
    onMultiChange: (multi: string[]) => store.set({ multi }),
    // Any manual change drops the preset mark, even when the value is unchanged.
    onChange: (flag: string, value: OptionValue) =>
      store.set((s) => ({ values: setOptionValue(s.values, flag, value), activePreset: '' })),
    // Settings the found scrcpy lacks are left out, and the notice says which.
    onPreset: (id: string) => {
      const s = store.get();
      const place = { folder: s.paths?.videos ?? null, serial: findDevice(s.devices, s.selected)?.serial ?? '', now: new Date() };
      const applied = presetValues(id, targetOf(s.paths), place);
      if (!applied) return;
      store.set({ values: applied.values, activePreset: id });
      if (applied.omitted.length > 0) {
        const list = applied.omitted.map((o) => t('root.omittedItem', { flag: o.flag, why: o.why }));
        flash(t('root.presetOmitted', { list: list.join(t('root.listSeparator')) }));
      }
    },
    onClearValues: () => store.set({ values: {} }),
    onGroup: (key: string) => store.set({ activeGroup: key }),
    // The same as dropping the chosen file on the window, for those who do not drag.
    onSendFile: async () => {
      let path: string | null;
      try {
        path = await api.pickFile(t('root.pickSendFile'), []);
      } catch (e) {
        flash(errorText(e), asError);
        return;
      }
      if (typeof path === 'string' && path) await handleDrop(api, flash, store.get(), { paths: [path], refused: 0 });
    },
    onLaunch: sessions.launch,
    onLaunchMulti: sessions.launchMulti,
    onScreenshot: sessions.screenshot,
    onStop: sessions.stop,
    logStore: log,
    onClearLogs: () => log.clear(),
    onClearSessions: sessions.clearEnded,
    onQuery: sessions.query,
    // What a session to a phone of that adb server adds to scrcpy's run, for the preview.
    onRoute: (server: string, argv: string[]) => api.sessionRoute(server, argv),
    onAnswer: questions.answer,
    onCloseAnswer: closing.answer,
    onCloseChoice: closing.setChoice,
  };

  async function startupSequence(): Promise<void> {
    // The backend's own texts (its errors) follow the page's language from its first answer on.
    await api.setLang(lang()).catch(() => undefined);
    try {
      const paths = await api.getPaths();
      // Restored values that are a preset less what this scrcpy lacks still mark that preset.
      store.set((s) => ({
        paths,
        activePreset: s.activePreset === '' ? matchingPreset(s.values, targetOf(paths)) : s.activePreset,
      }));
      // adb's features need adb only (the scrcpy folder's, else the one on
      // the search path); launching needs scrcpy.
      if (paths?.adb) {
        await devices.refresh();
        devices.startTracking();
      }
      if (!paths?.dir) flash(t('root.noScrcpyFound'));
    } catch (e) {
      flash(errorText(e), asError);
    }
    await runSelftest(api, doc);
  }

  /** Starts everything once; the returned function ends the timers and subscriptions (used by tests). */
  function start(): () => void {
    const applyTheme = (dark: boolean) => {
      doc.documentElement.setAttribute('data-theme', dark ? 'dark' : 'light');
      saveTheme(dark);
      // Without a native window (the mock, a plain browser) there is nothing to tell.
      api.shellTheme(dark).catch(() => undefined);
    };
    const applyLang = (l: Lang, tell: boolean) => {
      doc.documentElement.setAttribute('lang', locale(l));
      saveLang(l);
      if (tell) api.setLang(l).catch(() => undefined);
    };
    const s = store.get();
    applyTheme(s.dark);
    applyLang(s.lang, false);
    saveValues(s.values);
    const unpersist = store.subscribe((next, prev) => {
      if (next.dark !== prev.dark) applyTheme(next.dark);
      if (next.lang !== prev.lang) applyLang(next.lang, true);
      if (next.values !== prev.values) saveValues(next.values);
    });

    void startupSequence();
    const unwatch = devices.watchInfo();

    const unlisten: Array<() => void> = [];
    let ended = false;
    const subscriptions = [
      api.onLog((line) => {
        sessions.noteLine(line);
        log.push(line);
      }),
      api.onExit(sessions.onExit),
      api.onCloseRequested(() => void closing.onCloseRequested()),
      api.onDevicesChanged(devices.applyTracked),
      api.onBatchProgress(({ job, done, total }) => {
        if (job !== null) store.set((s) => ({ batchProgress: { ...s.batchProgress, [job]: { done, total } } }));
      }),
      api.onFileDrag((drag) => store.set({ dragOver: drag.over })),
      api.onFilesDropped((files) => {
        store.set({ dragOver: false });
        void handleDrop(api, flash, store.get(), files);
      }),
    ];
    for (const sub of subscriptions) {
      sub.then(
        (u) => (ended ? u() : unlisten.push(u)),
        () => undefined,
      );
    }

    void sessions.poll();
    const timer = setInterval(() => void sessions.poll(), POLL_MS);

    return () => {
      ended = true;
      clearInterval(timer);
      unwatch();
      unpersist();
      unlisten.forEach((u) => u());
    };
  }

  return { store, log, ops, start };
}
