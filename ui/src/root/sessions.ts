import { errorText, type Api } from '../bridge/api';
import type { DeviceInfo, ExitNotice, LogLine, Session } from '../bridge/contract';
import { isKestrixRecordName, recordFileForLaunch } from '../options/values';
import { reason } from './outcomes';
import type { Question } from './state';
import { deviceKey, findDevice } from './deviceKey';
import { batchCandidates, folderOf, launchTitle, markEnded, mergePoll, numberedTitle, runningOn } from './rules';
import { derive, selectedInfo, type RootState } from './state';
import type { Store } from './store';
import { asError, type Flash } from './toast';
import { t } from '../i18n';

export const POLL_MS = 2000;

const emptyInfo: DeviceInfo = {
  model: null, brand: null, android: null, sdk: null, resolution: null, density: null, battery: null, ip: null, abi: null,
};

export function createSessionOps(
  store: Store<RootState>,
  api: Api,
  flash: Flash,
  refresh: () => Promise<void>,
  ask: (question: Question) => Promise<boolean> = () => Promise.resolve(true),
) {
  async function poll(): Promise<void> {
    try {
      const polled = await api.listSessions();
      store.set((s) => ({ sessions: mergePoll(s.sessions, polled) }));
    } catch {
      // a failed poll is silent; the next one tries again
    }
  }

  // The last error line each running session printed, for its exit notice:
  // scrcpy says why it gave up on standard error just before it exits, and
  // the exit notice comes after a session's last line.
  const lastError = new Map<number, string>();

  function noteLine(line: LogLine): void {
    if (line.stream !== 'stderr') return;
    const text = line.text.trim();
    if (text === '') return;
    const prev = lastError.get(line.session_id);
    // scrcpy's own "ERROR: …" lines (and getopt's "scrcpy: …") win over the
    // lines that follow them (adb's or the server's traces).
    if (isErrorLine(text) || prev === undefined || !isErrorLine(prev)) lastError.set(line.session_id, text);
  }

  /**
   * A session that ends on its own with a non-zero code, or that something
   * other than a stop killed, crashed or refused to start: its card keeps the
   * code and a notice says so, so that it does not look like a normal stop.
   * The backend says which ends were stops.
   */
  function onExit(notice: ExitNotice): void {
    const id = notice.session_id;
    const crashed = notice.reason === 'killed' || (notice.reason === 'exited' && notice.code !== 0);
    const title = store.get().sessions.find((x) => x.id === id)?.title;
    const said = lastError.get(id);
    lastError.delete(id);
    store.set((s) => ({
      sessions: markEnded(s.sessions, id),
      ...(crashed ? { exitCodes: { ...s.exitCodes, [id]: notice.code } } : {}),
    }));
    if (crashed) {
      const head =
        notice.signal !== null
          ? t('session.signalledHead', { id, title: title ? ` ${title}` : '', signal: notice.signal, code: notice.code })
          : t('session.exitedHead', { id, title: title ? ` ${title}` : '', code: notice.code });
      flash(said ? `${head}\n${said}` : head, asError);
    }
    void refresh();
  }

  /**
   * The session's title: the window title option, else the phone's model —
   * read now when its facts have not come yet — else the serial; numbered
   * when the phone already runs a session.
   */
  async function titleFor(key: string, serial: string, server: string | undefined): Promise<string> {
    const s = store.get();
    let model = selectedInfo(s)?.model || s.models[key] || null;
    if (!model && launchTitle(s.values, null, serial) === serial) {
      model = (await api.deviceInfo(serial, undefined, server).catch(() => null))?.model || null;
    }
    const base = launchTitle(s.values, model ? { ...emptyInfo, model } : null, serial);
    return numberedTitle(base, key, store.get().sessions);
  }

  /** A second session on one phone (by device key) is possible but rarely meant: asks first. */
  async function confirmAnother(keys: readonly string[]): Promise<boolean> {
    const sessions = store.get().sessions;
    const busy = keys.filter((key) => runningOn(sessions, key).length > 0);
    if (busy.length === 0) return true;
    const names = busy.map((key) => runningOn(sessions, key)[0].title).join(t('root.listSeparator'));
    return ask({
      title: t('session.anotherTitle'),
      text: t('session.anotherText', { names }),
      confirm: t('session.anotherConfirm'),
    });
  }

  async function launch(): Promise<void> {
    const s = store.get();
    if (s.selected === null) {
      flash(t('session.selectOne'));
      return;
    }
    const { argv, problems } = derive(s);
    if (problems.length > 0) {
      flash(refusal(problems), asError);
      return;
    }
    const key = s.selected;
    const device = findDevice(s.devices, key);
    const serial = device?.serial ?? key;
    if (!(await confirmAnother([key]))) return;
    store.set({ busy: true });
    try {
      const title = await titleFor(key, serial, device?.server);
      const session = await api.launch(serial, forLaunch(argv, serial, new Date()), title, device?.server);
      store.set((cur) => ({ sessions: [...cur.sessions, session] }));
      flash(t('session.started', { id: session.id }));
    } catch (e) {
      flash(t('session.startFailed', { error: errorText(e) }), asError);
    } finally {
      store.set({ busy: false });
    }
  }

  /**
   * Launches every ticked ready device in turn. The closing notice says how
   * many ticked devices were skipped as not ready (unauthorized, offline) and
   * names each device whose launch failed, with the reason.
   */
  async function launchMulti(): Promise<void> {
    const s = store.get();
    const candidates = batchCandidates(s.multi, s.devices);
    const skipped = s.multi.length - candidates.length;
    const skipNote = skipped > 0 ? t('session.skipped', { n: skipped }) : '';
    if (candidates.length === 0) {
      flash(t('session.tickFirst', { skip: skipNote }));
      return;
    }
    const { argv, problems } = derive(s);
    if (problems.length > 0) {
      flash(refusal(problems), asError);
      return;
    }
    // One file named by the user, written by several phones at once, would
    // keep only one recording.
    const record = argv.find((a) => a.startsWith('--record='));
    if (candidates.length > 1 && record !== undefined && !isKestrixRecordName(record.slice('--record='.length))) {
      flash(t('session.sameRecordFile'), asError);
      return;
    }
    if (!(await confirmAnother(candidates.map(deviceKey)))) return;
    store.set({ busy: true });
    const started: Session[] = [];
    const failures: string[] = [];
    const now = new Date();
    const records = new Set<string>();
    try {
      for (const d of candidates) {
        const name = d.model || d.serial;
        try {
          const title = numberedTitle(name, deviceKey(d), store.get().sessions);
          started.push(await api.launch(d.serial, forLaunch(argv, d.serial, now, records), title, d.server));
        } catch (e) {
          const text = t('session.deviceStartFailed', { name, error: reason({ output: errorText(e), reason: '' }) });
          failures.push(text);
          flash(text, asError);
        }
      }
    } finally {
      store.set((cur) => ({ sessions: [...cur.sessions, ...started], busy: false }));
    }
    const head = t('session.batchHead', { ok: started.length, n: candidates.length, skip: skipNote });
    flash([head, ...failures].join('\n'), { error: failures.length > 0 });
  }

  async function screenshot(): Promise<void> {
    const s = store.get();
    if (s.selected === null) {
      flash(t('launch.selectFirst'));
      return;
    }
    const device = findDevice(s.devices, s.selected);
    try {
      // The whole path, so the user can find the file; the notice stays until
      // closed and offers to open the folder.
      const path = String(await api.takeScreenshot(device?.serial ?? s.selected, '', device?.server));
      const dir = folderOf(path);
      const saved = t('session.screenshotSaved', { path });
      // A failure to open the folder keeps the path in view: it is added
      // under it rather than put in its place.
      const openFolder = () =>
        void api.openDir(dir).catch((e: unknown) => flash(`${saved}\n${t('session.openFolderFailed', { error: errorText(e) })}`, asError));
      flash(saved, dir ? { action: { label: t('session.openFolder'), run: openFolder } } : {});
    } catch (e) {
      flash(t('session.screenshotFailed', { error: errorText(e) }), asError);
    }
  }

  async function stop(id: number): Promise<void> {
    try {
      await api.stopSession(id);
      store.set((s) => ({ sessions: markEnded(s.sessions, id) }));
    } catch (e) {
      flash(errorText(e), asError);
    }
  }

  /** Stops every running session; answers why each that could not be stopped failed. */
  async function stopAll(): Promise<string[]> {
    const failures: string[] = [];
    for (const x of store.get().sessions.filter((y) => y.running)) {
      try {
        await api.stopSession(x.id);
        store.set((cur) => ({ sessions: markEnded(cur.sessions, x.id) }));
      } catch (e) {
        failures.push(`#${x.id} ${x.title}: ${errorText(e)}`);
      }
    }
    return failures;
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
    const s = store.get();
    if (s.selected === null) return '';
    const device = findDevice(s.devices, s.selected);
    return (await api.scrcpyQuery(device?.serial ?? s.selected, flag, device?.server)) ?? '';
  }

  return { poll, onExit, noteLine, launch, launchMulti, screenshot, stop, stopAll, clearEnded, query };
}

/** A line in which scrcpy itself reports an error (its log prefix, or getopt's program prefix). */
function isErrorLine(text: string): boolean {
  return /^(ERROR|FATAL|CRITICAL):/.test(text) || text.startsWith('scrcpy: ');
}

/** The notice of a refused launch: every reason scrcpy would give, one per line. */
export function refusal(problems: readonly { reason: string }[]): string {
  const reasons = [...new Set(problems.map((p) => p.reason))];
  return [t('session.refused'), ...reasons].join('\n');
}

/**
 * The argument list as one launch sends it: a record file name that Kestrix
 * made names this phone and this moment, so no launch overwrites another's
 * recording. `taken` collects the names of one batch.
 */
export function forLaunch(argv: readonly string[], serial: string, now: Date, taken: Set<string> = new Set()): string[] {
  return argv.map((a) => {
    if (!a.startsWith('--record=')) return a;
    const file = recordFileForLaunch(a.slice('--record='.length), serial, now, taken);
    taken.add(file);
    return `--record=${file}`;
  });
}
