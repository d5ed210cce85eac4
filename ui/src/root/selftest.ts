import type { Api } from '../bridge/api';
import type { Device, DeviceInfo } from '../bridge/contract';

export const SELFTEST_DELAY_MS = 3000;

async function devicesOrEmpty(api: Api): Promise<Device[]> {
  try {
    const list = await api.listDevices();
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

function rendered(doc: Document): number {
  // innerText is what the web view renders; fall back where a DOM lacks it.
  const body = doc.body as HTMLElement | null;
  if (!body) return 0;
  return (body.innerText ?? body.textContent ?? '').length;
}

/**
 * The readiness report as compact JSON, members in a fixed order: what the page
 * shows now, and what the backend answers about devices.
 */
export async function buildReport(api: Api, doc: Document = document): Promise<string> {
  const first = (await devicesOrEmpty(api))[0];
  const ts = new Date().toISOString();
  const brand = doc.querySelector('.brand-name')?.textContent ?? null;
  const deviceCards = doc.querySelectorAll('.device-card').length;
  const tabs = doc.querySelectorAll('.tab').length;
  const argRows = doc.querySelectorAll('.arg-row').length;
  const code = doc.querySelector('.cmd-code');
  const cmd = code ? (code.textContent ?? '').trim() : null;
  const bodyLen = rendered(doc);
  const devices = (await devicesOrEmpty(api)).map((d) => d.serial);
  let info: DeviceInfo | null = null;
  if (first) {
    try {
      info = (await api.deviceInfo(first.serial)) ?? null;
    } catch {
      info = null;
    }
  }
  return JSON.stringify({ ts, brand, deviceCards, tabs, argRows, cmd, bodyLen, devices, info });
}

/** Sends one report 3 s after start-up when the backend says self-test is on; every failure is silent. */
export async function runSelftest(api: Api, doc: Document = document): Promise<void> {
  let enabled = false;
  try {
    enabled = (await api.selftestEnabled()) === true;
  } catch {
    enabled = false;
  }
  if (!enabled) return;
  await new Promise((resolve) => setTimeout(resolve, SELFTEST_DELAY_MS));
  try {
    await api.reportReady(await buildReport(api, doc));
  } catch {
    // ignored: the report is best effort
  }
}
