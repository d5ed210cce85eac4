import { errorText, type Api } from '../bridge/api';
import { PUSH_FOLDER, type BatchResult, type Device, type DroppedFiles } from '../bridge/contract';
import { perDeviceSummary } from './outcomes';
import type { RootState } from './state';
import { asError, type Flash } from './toast';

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

/** The devices a drop goes to: the ticked ones in multi-select mode, else the selected one. */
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
async function step(label: string, devices: readonly Device[], run: () => Promise<BatchResult[]>) {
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
  const refused = files.refused > 0 ? `${files.refused} 项不是本机上的文件，已忽略` : '';
  if (files.paths.length === 0) {
    flash(refused || '没有可处理的文件', asError);
    return;
  }
  const targets = dropTargets(s);
  if (targets.length === 0) {
    flash('请先选择设备（多选模式下勾选设备），再拖入文件', asError);
    return;
  }
  const { apks, others } = routeDrop(files.paths);
  const parts: string[] = [];
  let failed = false;
  for (const apk of apks) {
    flash(`正在安装 ${baseName(apk)} 到 ${targets.length} 台设备…`);
    const done = await step(`安装 ${baseName(apk)}`, s.devices, () => api.installApk(targets, apk));
    parts.push(done.text);
    failed ||= done.failed;
  }
  if (others.length > 0) {
    const what = others.length === 1 ? baseName(others[0]) : `${others.length} 项`;
    flash(`正在发送 ${what} 到 ${targets.length} 台设备…`);
    const folder = pushFolder(s.values);
    const done = await step(`发送 ${what} 到 ${folder}`, s.devices, () =>
      folder === PUSH_FOLDER ? api.adbPush(targets, others) : api.adbPush(targets, others, folder),
    );
    parts.push(done.text);
    failed ||= done.failed;
  }
  if (refused) parts.push(refused);
  flash(parts.join('\n'), { error: failed });
}
