import type { BatchResult, Device } from '../bridge/contract';
import { t } from '../i18n';

/** The name a user knows a device by: its model when adb reports one, else its serial. */
export function deviceName(serial: string, devices: readonly (Device | undefined)[]): string {
  return devices.find((d) => d?.serial === serial)?.model || serial;
}

/**
 * The name of the i-th result's device: the i-th device when it is the one
 * (the same serial can be on two adb servers, and results stand in the order
 * of the call), else the first listed with that serial.
 */
function resultName(r: BatchResult, i: number, devices: readonly (Device | undefined)[]): string {
  const beside = devices[i];
  return beside?.serial === r.serial ? beside.model || r.serial : deviceName(r.serial, devices);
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
export function batchSummary(
  label: string,
  results: readonly BatchResult[],
  devices: readonly (Device | undefined)[],
): string {
  const failed = results.flatMap((r, i) => (r.ok ? [] : [`${resultName(r, i, devices)}: ${reason(r)}`]));
  const head = t('outcome.head', { label, ok: results.length - failed.length, n: results.length });
  return [head, ...failed].join('\n');
}

/** "label: ok/all 成功" and then one line per device: its name and "成功", or why it failed. */
export function perDeviceSummary(
  label: string,
  results: readonly BatchResult[],
  devices: readonly (Device | undefined)[],
): string {
  const ok = results.filter((r) => r.ok).length;
  return [
    t('outcome.head', { label, ok, n: results.length }),
    ...results.map((r, i) => `${resultName(r, i, devices)}: ${r.ok ? t('outcome.ok') : reason(r)}`),
  ].join('\n');
}
