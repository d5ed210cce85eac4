import type { BatchResult, Device } from '../bridge/contract';
import { t } from '../i18n';

/** The name a user knows a device by: its model when adb reports one, else its serial. */
export function deviceName(serial: string, devices: readonly Device[]): string {
  return devices.find((d) => d.serial === serial)?.model || serial;
}

/**
 * Why one device failed: the line the backend chose from adb's answer (such
 * as "error: device unauthorized."), else the last line of the output.
 */
export function reason(r: Pick<BatchResult, 'output' | 'reason'>): string {
  if (r.reason) return r.reason;
  const lines = (r.output ?? '').split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  return lines.at(-1) ?? t('outcome.failed');
}

/**
 * "label: ok/all 成功", followed, when not every device succeeded, by one line
 * per failed device naming it and saying why.
 */
export function batchSummary(label: string, results: readonly BatchResult[], devices: readonly Device[]): string {
  const failed = results.filter((r) => !r.ok);
  const head = t('outcome.head', { label, ok: results.length - failed.length, n: results.length });
  return [head, ...failed.map((r) => `${deviceName(r.serial, devices)}: ${reason(r)}`)].join('\n');
}

/** "label: ok/all 成功" and then one line per device: its name and "成功", or why it failed. */
export function perDeviceSummary(label: string, results: readonly BatchResult[], devices: readonly Device[]): string {
  const ok = results.filter((r) => r.ok).length;
  return [
    t('outcome.head', { label, ok, n: results.length }),
    ...results.map((r) => `${deviceName(r.serial, devices)}: ${r.ok ? t('outcome.ok') : reason(r)}`),
  ].join('\n');
}
