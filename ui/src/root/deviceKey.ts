import type { Device } from '../bridge/contract';

/**
 * A device's key in the page (selection, ticks, facts, names): its serial,
 * with its adb server's "HOST:PORT" in front for a device of another machine,
 * so the same serial on two servers names two devices. A serial never holds
 * white space (adb's list separates its words by it), so the parts cannot run
 * together.
 */
export function deviceKey(d: { serial: string; server?: string }): string {
  return d.server ? `${d.server} ${d.serial}` : d.serial;
}

/** The listed device of a key. */
export function findDevice(devices: readonly Device[], key: string | null): Device | undefined {
  return key === null ? undefined : devices.find((d) => deviceKey(d) === key);
}

/**
 * The serial and server of each key, in order, for a call over several
 * devices: a key no listed device has is a serial of the local server.
 * `servers` is undefined when every one is the local server's (the plain
 * call); `devices` stands beside the serials, to name each in the outcome.
 */
export function serialsAndServers(
  keys: readonly string[],
  devices: readonly Device[],
): { serials: string[]; servers: string[] | undefined; devices: (Device | undefined)[] } {
  const found = keys.map((k) => findDevice(devices, k));
  const servers = found.map((d) => d?.server ?? '');
  return {
    serials: found.map((d, i) => d?.serial ?? keys[i]),
    servers: servers.some(Boolean) ? servers : undefined,
    devices: found,
  };
}
