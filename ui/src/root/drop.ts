import { errorText, type Api } from '../bridge/api';
import { PUSH_FOLDER, type BatchResult, type Device, type DroppedFiles } from '../bridge/contract';
import { perDeviceSummary } from './outcomes';
import type { RootState } from './state';
import { asError, type Flash } from './toast';
import { t } from '../i18n';
import { serialsAndServers } from './deviceKey';

// Files dropped onto the window: APKs are installed, everything else is
// copied to the phones' download folder, on the ticked devices or else the
// selected one.

export { PUSH_FOLDER };

/**
 * Where copied files go: the folder the user set for scrcpy's own drops
 * (--push-target), else the download folder.
 */
export function pushFolder(values: Readonly<Record<string, unknown>> | undefined): string {
  const named = values?.['--push-target'];
  return typeof named === 'string' && named.trim() !== '' ? named.trim() : PUSH_FOLDER;
}

/** APK files (by name, any letter case) to install; the rest to copy. Order kept. */
export function routeDrop(paths: readonly string[]): { apks: string[]; others: string[] } {
  const apks: string[] = [];
  const others: string[] = [];
  for (const p of paths) (/\.apk$/i.test(p) ? apks : others).push(p);
  return { apks, others };
}

/** The devices a drop goes to (by key): the ticked ones in multi-select mode, else the selected one. */
export function dropTargets(s: Pick<RootState, 'multiMode' | 'multi' | 'selected'>): string[] {
  if (s.multiMode && s.multi.length > 0) return [...s.multi];
  return s.selected !== null ? [s.selected] : [];
}

export function baseName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  return trimmed.slice(Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1) || path;
}

type DropApi = Pick<Api, 'installApk' | 'adbPush'>;

/** Runs one step; a call that fails as a whole counts for every device. */
async function step(label: string, devices: readonly (Device | undefined)[], run: () => Promise<BatchResult[]>) {
  try {
    const results = await run();
    return { text: perDeviceSummary(label, results, devices), failed: results.some((r) => !r.ok) };
  } catch (e) {
    return { text: `${label}: ${errorText(e)}`, failed: true };
  }
}

export async function handleDrop(
  api: DropApi,
  flash: Flash,
  s: Pick<RootState, 'multiMode' | 'multi' | 'selected' | 'devices'> & Partial<Pick<RootState, 'values'>>,
  files: DroppedFiles,
): Promise<void> {
  const refused = files.refused > 0 ? t('drop.refused', { n: files.refused }) : '';
  if (files.paths.length === 0) {
    flash(refused || t('drop.nothing'), asError);
    return;
  }
  const targets = dropTargets(s);
  if (targets.length === 0) {
    flash(t('drop.selectFirst'), asError);
    return;
  }
  // Each device through its own adb server; the outcome names each beside its result.
  const { serials, servers, devices: named } = serialsAndServers(targets, s.devices);
  const { apks, others } = routeDrop(files.paths);
  const parts: string[] = [];
  let failed = false;
  for (const apk of apks) {
    flash(t('drop.installing', { name: baseName(apk), n: targets.length }));
    const done = await step(t('drop.install', { name: baseName(apk) }), named, () =>
      servers ? api.installApk(serials, apk, undefined, servers) : api.installApk(serials, apk),
    );
    parts.push(done.text);
    failed ||= done.failed;
  }
  if (others.length > 0) {
    const what = others.length === 1 ? baseName(others[0]) : t('drop.items', { n: others.length });
    flash(t('drop.sending', { what, n: targets.length }));
    const folder = pushFolder(s.values);
    const target = folder === PUSH_FOLDER ? undefined : folder;
    const done = await step(t('drop.send', { what, folder }), named, () =>
      servers || target ? api.adbPush(serials, others, target, servers) : api.adbPush(serials, others),
    );
    parts.push(done.text);
    failed ||= done.failed;
  }
  if (refused) parts.push(refused);
  flash(parts.join('\n'), { error: failed });
}
