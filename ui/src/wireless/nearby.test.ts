import { describe, expect, it, vi } from 'vitest';
import type { MdnsDiscovery } from '../bridge/contract';
import { watchNearby, type NearbyView } from './nearby';

/** Timers run only when the test says so. */
function manualTimers() {
  const queue: (() => void)[] = [];
  return {
    setTimeout: (run: () => void) => queue.push(run),
    clearTimeout: () => queue.splice(0),
    pending: () => queue.length,
    fire: async () => {
      queue.shift()?.();
      await new Promise((r) => setTimeout(r, 0));
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const phone = { name: 'adb-X', service: '_adb-tls-connect._tcp', kind: 'connect' as const, address: '10.0.0.5:4000' };

describe('nearby devices', () => {
  it('asks again after each answer while open, and not after it is closed', async () => {
    const timers = manualTimers();
    const views: NearbyView[] = [];
    const discover = vi.fn(async (): Promise<MdnsDiscovery> => ({ supported: true, services: [phone] }));
    const stop = watchNearby(discover, (v) => views.push(v), 3000, timers);
    await settle();
    expect(views).toEqual([{ status: 'searching' }, { status: 'found', services: [phone] }]);
    await timers.fire();
    expect(discover).toHaveBeenCalledTimes(2);
    stop();
    expect(timers.pending()).toBe(0);
  });

  it('says once that adb is too old and stops asking; a failure is shown and asked again', async () => {
    const timers = manualTimers();
    const views: NearbyView[] = [];
    const discover = vi
      .fn<() => Promise<MdnsDiscovery>>()
      .mockRejectedValueOnce('未找到 adb')
      .mockResolvedValue({ supported: false, services: [] });
    watchNearby(discover, (v) => views.push(v), 3000, timers);
    await settle();
    expect(views.at(-1)).toEqual({ status: 'error', text: '未找到 adb' });
    await timers.fire();
    expect(views.at(-1)).toEqual({ status: 'too-old' });
    expect(timers.pending()).toBe(0);
    expect(views.filter((v) => v.status === 'too-old')).toHaveLength(1);
  });
});
