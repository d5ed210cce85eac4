import { describe, expect, it } from 'vitest';
import { GROUPS, OPTIONS } from './catalogue';
import { emittedFlag, optionByEmittedFlag } from './flags';
import { PRESETS } from './presets';

describe('catalogue', () => {
  it('has the ten groups in tab order with their option counts, contiguous', () => {
    const counts = GROUPS.map((g) => OPTIONS.filter((o) => o.group === g.key).length);
    expect(GROUPS.map((g) => g.key)).toEqual([
      'connect', 'video', 'audio', 'input', 'window', 'record', 'camera', 'display', 'device', 'misc',
    ]);
    // connect lost -d and -e (they clash with the -s every launch carries);
    // record gained the two V4L2 options, display gained --orientation.
    expect(counts).toEqual([6, 17, 11, 13, 15, 8, 8, 10, 9, 2]);
    // Groups must not interleave, or the argument list would not come out group by group.
    const order = OPTIONS.map((o) => GROUPS.findIndex((g) => g.key === o.group));
    expect(order).toEqual([...order].sort((a, b) => a - b));
  });

  it('has 99 options of the expected kinds, with unique flags', () => {
    const byType = (t: string) => OPTIONS.filter((o) => o.type === t).length;
    expect(OPTIONS).toHaveLength(99);
    expect([byType('bool'), byType('string'), byType('enum'), byType('number')]).toEqual([41, 23, 19, 16]);
    expect(new Set(OPTIONS.map((o) => o.flag)).size).toBe(99);
    expect(new Set(OPTIONS.map((o) => emittedFlag(o.flag))).size).toBe(99);
    expect(OPTIONS.filter((o) => o.linuxOnly).map((o) => o.flag)).toEqual(['--v4l2-sink', '--v4l2-buffer']);
  });

  it('gives every field its kind-specific data', () => {
    for (const o of OPTIONS) {
      expect(o.placeholder !== undefined, o.flag).toBe(o.type === 'string' || o.type === 'number');
      expect(o.options !== undefined, o.flag).toBe(o.type === 'enum');
    }
    expect(OPTIONS.filter((o) => o.bareable).map((o) => o.flag)).toEqual(['--new-display', '--pause-on-exit']);
    expect(OPTIONS.filter((o) => o.requires).map((o) => o.group)).toEqual(Array(8).fill('camera'));
    expect(OPTIONS.find((o) => o.flag === '-r, --record')?.placeholder).toBe('D:\\rec\\out.mp4');
  });

  it('lists the 11 two-form flags, each emitting its long form', () => {
    const short = OPTIONS.filter((o) => o.flag.includes(','));
    expect(short.map((o) => emittedFlag(o.flag))).toEqual([
      '--port', '--video-bit-rate', '--max-size', '--no-control',
      '--fullscreen', '--record', '--flex-display', '--turn-screen-off', '--stay-awake', '--show-touches',
      '--verbosity',
    ]);
  });

  it.each([
    ['-b, --video-bit-rate', '--video-bit-rate'],
    ['--max-fps', '--max-fps'],
    ['  --x  ', '--x'],
    ['-a, -b', '-a'],
    [' -z ', '-z'],
    ['--long, -s', '--long'],
  ])('emittedFlag(%j) is %j', (flag, out) => {
    expect(emittedFlag(flag)).toBe(out);
  });

  it('has 8 presets whose every key names exactly one option', () => {
    expect(PRESETS.map((p) => p.id)).toEqual([
      'default', 'smooth', 'quality', 'record', 'readonly', 'screenoff', 'multi', 'otg',
    ]);
    for (const p of PRESETS) {
      for (const key of Object.keys(p.args)) expect(optionByEmittedFlag(key), `${p.id} ${key}`).toBeDefined();
    }
  });
});
