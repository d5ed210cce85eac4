import type { BatchResult, Device } from '../bridge/records';

// adb often reports a failure in its text and still exits with 0 (for example
// "failed to connect to '10.0.0.2:5555': Connection refused"), so the page
// reads the reply itself before it calls anything a success.

// A line of the reply that starts like one of adb's complaints.
const COMPLAINT = /^\s*(failed|error|unable to|cannot|adb: |\* cannot|missing port|bad port)/im;

/** True when adb's reply to connect, pair, tcpip, disconnect or reconnect says the step failed. */
export function adbRefused(reply: unknown): boolean {
  return typeof reply === 'string' && COMPLAINT.test(reply);
}

/** The name a user knows a device by: its model when adb reports one, else its serial. */
export function deviceName(serial: string, devices: readonly Device[]): string {
  return devices.find((d) => d.serial === serial)?.model || serial;
}

/** The last non-empty line of a tool's output: adb puts its reason for a failure there. */
export function reason(output: string): string {
  const lines = output.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  return lines.at(-1) ?? '失败';
}

/**
 * "label: ok/all 成功", followed, when not every device succeeded, by one line
 * per failed device naming it and saying why.
 */
export function batchSummary(label: string, results: readonly BatchResult[], devices: readonly Device[]): string {
  const failed = results.filter((r) => !r.ok);
  const head = `${label}: ${results.length - failed.length}/${results.length} 成功`;
  return [head, ...failed.map((r) => `${deviceName(r.serial, devices)}: ${reason(r.output ?? '')}`)].join('\n');
}

/** "label: ok/all 成功" and then one line per device: its name and "成功", or why it failed. */
export function perDeviceSummary(label: string, results: readonly BatchResult[], devices: readonly Device[]): string {
  const ok = results.filter((r) => r.ok).length;
  return [
    `${label}: ${ok}/${results.length} 成功`,
    ...results.map((r) => `${deviceName(r.serial, devices)}: ${r.ok ? '成功' : reason(r.output ?? '')}`),
  ].join('\n');
}
