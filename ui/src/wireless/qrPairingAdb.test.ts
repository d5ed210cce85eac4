// QR pairing end to end without a window: the page's pairing sequence talks to
// the real backend (kestrix-cli serve), which runs the simulated adb.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mdnsDiscovery } from '../bridge/guards';
import type { Device } from '../bridge/contract';
import { runQrPairing, type PairingApi } from './qrPairing';
import { pairingVia } from './serverChoice';

const build = process.env.KX_BUILD_DIR ?? resolve(__dirname, '../../../build/default');
const cli = join(build, 'src/app/kestrix-cli');
const fakeTool = join(build, 'tests/kx-fake-tool');

const creds = { name: 'kestrix-qp7m2k9xza', password: 'x7d3k9m2p4q8r6s2' };
const HEADER = 'List of discovered mdns services\n';
// What adb 34 prints once the phone has scanned the code: its pairing service
// under our name, and its connection service.
const OFFERED =
  HEADER +
  `${creds.name}\t_adb-tls-pairing._tcp\t10.0.0.5:37011\n` +
  'adb-PHONE-x1\t_adb-tls-connect._tcp\t10.0.0.5:41357\n';

class Backend {
  private child: ChildProcessWithoutNullStreams;
  private next = 1;
  private waiting = new Map<number, { resolve(v: unknown): void; reject(e: unknown): void }>();
  stderr = '';

  constructor(env: NodeJS.ProcessEnv) {
    this.child = spawn(cli, ['serve'], { env });
    this.child.stderr.on('data', (d: Buffer) => (this.stderr += d.toString()));
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const answer = JSON.parse(line) as { id?: number; ok: boolean; value?: unknown; error?: string };
      const call = answer.id === undefined ? undefined : this.waiting.get(answer.id);
      if (!call) return;
      this.waiting.delete(answer.id!);
      if (answer.ok) call.resolve(answer.value);
      else call.reject(answer.error);
    });
  }

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  api(): PairingApi {
    return {
      mdnsServices: async () => mdnsDiscovery(await this.invoke('adb_mdns_services')),
      adbPair: (addr, code) => this.invoke('adb_pair', { addr, code }) as Promise<string>,
      adbConnect: (addr) => this.invoke('adb_connect', { addr }) as Promise<string>,
      listDevices: () => this.invoke('list_devices') as Promise<Device[]>,
    };
  }

  /** The pairing's calls as the page makes them through a chosen adb server. */
  apiVia(server: string): PairingApi {
    const arg = { server };
    return pairingVia(
      {
        mdnsServices: async () => mdnsDiscovery(await this.invoke('adb_mdns_services', arg)),
        adbPair: (addr, code) => this.invoke('adb_pair', { addr, code, ...arg }) as Promise<string>,
        adbConnect: (addr) => this.invoke('adb_connect', { addr, ...arg }) as Promise<string>,
        listDevices: () => this.invoke('list_devices') as Promise<Device[]>,
        adbVersion: () => Promise.reject(new Error('not asked by the pairing itself')),
      },
      server,
    );
  }

  async stop(): Promise<void> {
    this.child.stdin.end();
    if (this.child.exitCode === null) await new Promise((r) => this.child.once('exit', r));
  }
}

describe('QR pairing through the backend and a simulated adb', () => {
  let work: string;
  let backend: Backend;

  const adbScenario = (rules: object[]) =>
    writeFileSync(join(work, 'tools/adb.scenario.json'), JSON.stringify({ rules }));
  const adbCalls = (): string[][] =>
    readFileSync(join(work, 'tools/adb.calls.jsonl'), 'utf8')
      .trim()
      .split('\n')
      .map((l) => (JSON.parse(l) as { args: string[] }).args);

  /**
   * The phone offers pairing `delayMs` after the code is shown and accepts
   * only `password`; adb 34 lists `listed` as its devices.
   */
  const phone = (delayMs: number, password = creds.password, listed = '') =>
    adbScenario([
      { args: ['version'], stdout: 'Android Debug Bridge version 1.0.41\nVersion 34.0.5-10900879\n' },
      { args: ['devices', '-l'], stdout: `List of devices attached\n${listed}\n` },
      { args: ['mdns', 'services'], after_ms: delayMs, stdout: OFFERED },
      { args: ['mdns', 'services'], stdout: HEADER },
      {
        args: ['pair', '10.0.0.5:37011', password],
        stdout: 'Successfully paired to 10.0.0.5:37011 [guid=adb-PHONE-x1]\n',
      },
      { args_prefix: ['pair'], stdout: 'Failed: Wrong password or connection was dropped.\n', exit: 1 },
      { args: ['connect', '10.0.0.5:41357'], stdout: 'connected to 10.0.0.5:41357\n' },
    ]);

  beforeEach(() => {
    expect(existsSync(cli) && existsSync(fakeTool), `build first: ${cli} and ${fakeTool} are needed`).toBe(true);
    work = mkdtempSync(join(tmpdir(), 'kx-qr-'));
    mkdirSync(join(work, 'tools'));
    copyFileSync(fakeTool, join(work, 'tools/adb'));
    copyFileSync(fakeTool, join(work, 'tools/scrcpy'));
    backend = new Backend({
      HOME: work,
      XDG_CONFIG_HOME: join(work, 'config'),
      PATH: '/nonexistent-kx',
      SCRCPY_DIR: join(work, 'tools'),
    });
  });

  afterEach(async () => {
    await backend.stop();
    rmSync(work, { recursive: true, force: true });
  });

  it('pairs and connects once the phone offers pairing a while later', async () => {
    phone(1200);
    const stages: string[] = [];
    const outcome = await runQrPairing(backend.api(), creds, {
      pollMs: 200,
      timeoutMs: 15_000,
      onStage: (s) => stages.push(s),
    });
    expect(outcome).toEqual({ kind: 'connected', address: '10.0.0.5:41357', text: 'connected to 10.0.0.5:41357' });
    const calls = adbCalls();
    const polls = calls.filter((c) => c.join(' ') === 'mdns services').length;
    expect(polls).toBeGreaterThan(2); // it had to wait
    expect(calls.filter((c) => c[0] !== 'mdns')).toEqual([
      ['version'],
      ['pair', '10.0.0.5:37011', creds.password],
      ['devices', '-l'],
      ['connect', '10.0.0.5:41357'],
    ]);
    expect(stages).toEqual(['waiting', 'pairing', 'connecting', 'connecting']);
    expect(backend.stderr).not.toContain(creds.password);
  });

  it('reports a wrong password in the user’s words and adb’s, and does not connect', async () => {
    phone(0, 'another-password');
    const outcome = await runQrPairing(backend.api(), creds, { pollMs: 200, timeoutMs: 15_000 });
    expect(outcome).toEqual({
      kind: 'failed',
      stage: 'pairing',
      text: '配对失败：配对码错误，或手机上的配对端口已变化\nFailed: Wrong password or connection was dropped.',
    });
    expect(adbCalls().some((c) => c[0] === 'connect')).toBe(false);
  });

  it('leaves a phone that adb connected by itself as it is', async () => {
    phone(0, creds.password, 'adb-PHONE-x1._adb-tls-connect._tcp device product:p model:Pixel_8 device:d transport_id:4');
    const outcome = await runQrPairing(backend.api(), creds, { pollMs: 200, timeoutMs: 15_000 });
    expect(outcome).toMatchObject({ kind: 'connected', address: '10.0.0.5:41357' });
    expect(adbCalls().some((c) => c[0] === 'connect')).toBe(false);
  });

  it('pairs through a remote adb server: every run of the pairing goes there', async () => {
    const far = ['-H', '10.0.0.2', '-P', '5037'];
    adbScenario([
      { args: ['version'], stdout: 'Android Debug Bridge version 1.0.41\nVersion 34.0.5-10900879\n' },
      // This computer lists the same phone: that link is not the remote server's.
      {
        args: ['devices', '-l'],
        stdout: 'List of devices attached\nadb-PHONE-x1._adb-tls-connect._tcp device product:p model:Pixel_8 device:d transport_id:4\n',
      },
      { args: [...far, 'mdns', 'services'], after_ms: 600, stdout: OFFERED },
      { args: [...far, 'mdns', 'services'], stdout: HEADER },
      { args: [...far, 'pair', '10.0.0.5:37011', creds.password], stdout: 'Successfully paired to 10.0.0.5:37011 [guid=adb-PHONE-x1]\n' },
      { args: [...far, 'connect', '10.0.0.5:41357'], stdout: 'connected to 10.0.0.5:41357\n' },
    ]);
    const outcome = await runQrPairing(backend.apiVia('10.0.0.2:5037'), creds, { pollMs: 200, timeoutMs: 15_000 });
    expect(outcome).toEqual({ kind: 'connected', address: '10.0.0.5:41357', text: 'connected to 10.0.0.5:41357' });
    const calls = adbCalls().filter((c) => !['version', 'devices'].includes(c[0]));
    expect(calls.length).toBeGreaterThan(2);
    expect(calls.every((c) => c.slice(0, 4).join(' ') === far.join(' '))).toBe(true);
    expect(calls.filter((c) => c[4] !== 'mdns').map((c) => c.slice(4))).toEqual([
      ['pair', '10.0.0.5:37011', creds.password],
      ['connect', '10.0.0.5:41357'],
    ]);
  });

  it('gives up when no phone scans in time', async () => {
    phone(60_000);
    const started = Date.now();
    const outcome = await runQrPairing(backend.api(), creds, { pollMs: 200, timeoutMs: 1_500 });
    expect(outcome).toMatchObject({ kind: 'timeout', stage: 'waiting' });
    expect(Date.now() - started).toBeLessThan(10_000);
    expect(adbCalls().every((c) => c[0] === 'mdns')).toBe(true);
  });

  it('stops at once when cancelled and never pairs', async () => {
    phone(1500);
    const abort = new AbortController();
    setTimeout(() => abort.abort(), 400);
    const outcome = await runQrPairing(backend.api(), creds, { pollMs: 200, timeoutMs: 15_000, signal: abort.signal });
    expect(outcome).toEqual({ kind: 'cancelled' });
    await new Promise((r) => setTimeout(r, 1500));
    expect(adbCalls().every((c) => c[0] === 'mdns')).toBe(true);
  });
});
