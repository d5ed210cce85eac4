import { describe, expect, it } from 'vitest';
import { OPTIONS } from './catalogue';
import { checkArgv, optionBlock, valueProblem, type Target } from './check';
import { emittedFlag } from './flags';
import { PRESETS } from './presets';
import { buildArgv, presetValues } from './values';
import { atLeast, compareVersions, parseVersion, type Version } from './versions';
import { COMBINATIONS, comboName, composableCases } from '../testing/composable';

// The releases the option data covers: 2.7 (its floor), the 3.x and 4.x
// lines, and 5.0, the release the catalogue was written for.
const COVERED = ['2.7', '3.0', '3.1', '3.2', '3.3.4', '4.0', '4.1', '5.0'];
const target = (v: string): Target => ({ version: parseVersion(v), linux: true, windows: false });

const byFlag = new Map(OPTIONS.map((o) => [emittedFlag(o.flag), o]));

/** The newest first release among the options and values of a list: the releases it claims. */
function claimed(argv: readonly string[]): Version {
  let newest: Version = [0, 0, 0];
  for (const a of argv) {
    const [flag, value] = a.split(/=(.*)/s);
    const opt = byFlag.get(flag)!;
    for (const since of [opt.since, value === undefined ? undefined : opt.valueSince?.[value]]) {
      const v = since && parseVersion(since);
      if (v && compareVersions(v, newest) > 0) newest = v;
    }
  }
  return newest;
}

// Single options scrcpy refuses on their own, by the rule that says why.
const REFUSED_ALONE: Record<string, string> = {
  '--record-format': '指定了录制格式却没有录制文件（--record）',
  '--v4l2-buffer': '--v4l2-buffer 需要 --v4l2-sink',
  '--camera-id': '摄像头参数只能用于 --video-source=camera',
  '--camera-facing': '摄像头参数只能用于 --video-source=camera',
  '--camera-size': '摄像头参数只能用于 --video-source=camera',
  '--camera-ar': '摄像头参数只能用于 --video-source=camera',
  '--camera-fps': '摄像头参数只能用于 --video-source=camera',
  '--camera-high-speed': '摄像头参数只能用于 --video-source=camera',
  '--flex-display': '--flex-display 只能用于 --new-display 新建的显示',
  '--display-ime-policy': '--display-ime-policy 只用于副显示（需 --display-id 非 0 或 --new-display）',
};

// The combinations scrcpy takes (the rest of COMBINATIONS it refuses).
const ACCEPTED_TOGETHER = [
  '--flex-display --new-display',
  '--record=a.m4a --no-video',
  '--record=a.wav --no-video --audio-codec=raw',
  '--record=a --record-format=mkv',
  '--display-ime-policy=local --new-display',
  '--video-source=camera --camera-size=1920x1080 --max-size=0',
  '--v4l2-sink=/dev/video2 --v4l2-buffer=50',
];
// Refused only from a later release than the options involved.
const REFUSED_FROM: Record<string, string> = { '--no-window --mouse=sdk': '3.2' };

describe('every composable argument list, against the rule data', () => {
  const cases = composableCases();

  it('covers every preset, switch, enumerated value, placeholder and combination', () => {
    const count = (prefix: string) => cases.filter((c) => c.name.startsWith(prefix)).length;
    expect(count('preset ')).toBe(PRESETS.length);
    expect(count('switch ')).toBe(OPTIONS.filter((o) => o.type === 'bool').length);
    expect(count('value ')).toBe(OPTIONS.reduce((n, o) => n + (o.options?.length ?? 0), 0));
    expect(count('placeholder ')).toBe(OPTIONS.filter((o) => o.placeholder !== undefined).length);
    expect(count('combination ')).toBe(COMBINATIONS.length);
  });

  it.each(COVERED)('every preset alone composes a command scrcpy %s accepts', (v) => {
    for (const p of PRESETS) {
      const applied = presetValues(p.id, target(v), { folder: '/home/u/Videos', serial: 'S', now: new Date() })!;
      const argv = buildArgv(applied.values, target(v));
      expect(checkArgv(argv, target(v)), `${p.id} for ${v}: ${argv.join(' ')}`).toEqual([]);
      // What the preset left out is exactly what this release lacks.
      const lacking = Object.keys(p.args).filter((k) => optionBlock(byFlag.get(k)!, target(v)) !== null);
      expect(applied.omitted.map((o) => o.flag)).toEqual(lacking);
    }
  });

  it('the recording preset records, into the videos folder, under the phone and the time', () => {
    const now = new Date(2026, 11, 16, 21, 3, 5);
    const argv = buildArgv(presetValues('record', target('3.0'), { folder: '/home/u/Videos', serial: '192.168.1.5:5555', now })!.values);
    expect(argv).toContain('--record=/home/u/Videos/Kestrix-192.168.1.5_5555-20261216-210305.mp4');
  });

  it.each(cases.filter((c) => !c.name.startsWith('combination') && !c.name.startsWith('preset')).map((c) => [c.name, c.argv]))(
    '%s: a valid value, refused alone only where scrcpy refuses it alone',
    (_, argv) => {
      const [flag, value] = argv[0].split(/=(.*)/s);
      const opt = byFlag.get(flag)!;
      if (value !== undefined) expect(valueProblem(opt, value)).toBeNull();
      const claim = claimed(argv);
      for (const v of COVERED) {
        const reasons = checkArgv(argv, target(v)).map((p) => p.reason);
        if (!atLeast(parseVersion(v), `${claim[0]}.${claim[1]}.${claim[2]}`)) {
          // Never composed for a release that lacks it.
          expect(buildArgv(Object.fromEntries([[opt.flag, value ?? true]]), target(v))).toEqual([]);
          continue;
        }
        expect(reasons, v).toEqual(REFUSED_ALONE[flag] ? [REFUSED_ALONE[flag]] : []);
      }
    },
  );

  it.each(COMBINATIONS.map((c) => [comboName(c)]))('combination %s', (name) => {
    const argv = cases.find((c) => c.name === `combination ${name}`)!.argv;
    const claim = claimed(argv);
    for (const v of COVERED.filter((x) => atLeast(parseVersion(x), `${claim[0]}.${claim[1]}.${claim[2]}`))) {
      const problems = checkArgv(argv, target(v));
      if (ACCEPTED_TOGETHER.includes(name) || !atLeast(parseVersion(v), REFUSED_FROM[name])) {
        expect(problems, v).toEqual([]);
      } else {
        expect(problems.length, `${v}: ${argv.join(' ')}`).toBeGreaterThan(0);
        // The panel can mark the row of an option concerned.
        expect(problems.every((p) => p.flags.length > 0)).toBe(true);
      }
    }
  });
});

describe('combinations scrcpy refuses', () => {
  it.each<[string, string[], string, string[]]>([
    ['camera option without camera source', ['--camera-id=0'], '摄像头参数只能用于 --video-source=camera', ['--camera-id']],
    ['--flex-display without --new-display', ['--flex-display'], '--flex-display 只能用于 --new-display 新建的显示', ['--flex-display']],
    ['--no-control with -S', ['--no-control', '--turn-screen-off'], '禁用控制（--no-control）时不能熄屏', ['--no-control', '--turn-screen-off']],
    ['--no-control with --start-app', ['--no-control', '--start-app=x'], '禁用控制（--no-control）时不能启动应用', ['--no-control', '--start-app']],
    ['--prefer-text with --raw-key-events', ['--prefer-text', '--raw-key-events'], '--prefer-text 与 --raw-key-events 不能同时使用', ['--prefer-text', '--raw-key-events']],
    ['audio-only format with video', ['--record=a.m4a'], '纯音频格式不能录制视频（可加 --no-video）', ['--record']],
    ['record format without --record', ['--record-format=mkv'], '指定了录制格式却没有录制文件（--record）', ['--record-format']],
    ['--audio-dup with another source', ['--audio-source=mic', '--audio-dup'], '--audio-dup 只适用于 --audio-source=playback', ['--audio-source', '--audio-dup']],
    ['OTG with a uhid keyboard', ['--keyboard=uhid', '--otg'], 'OTG 模式下键盘只能是 aoa 或 disabled', ['--keyboard', '--otg']],
    ['keyboard rules: --no-key-repeat off sdk', ['--keyboard=uhid', '--no-key-repeat'], '--prefer-text、--raw-key-events、--no-key-repeat 只适用于 --keyboard=sdk（禁用控制或摄像头源时键盘不是 sdk）', ['--keyboard', '--no-key-repeat']],
  ])('%s', (_, argv, reason, marks) => {
    const problems = checkArgv(argv, target('4.1'));
    const hit = problems.find((p) => p.reason === reason);
    expect(hit, JSON.stringify(problems)).toBeDefined();
    expect([...hit!.flags].sort()).toEqual([...marks].sort());
  });

  it('keeps the SDK-mouse rule to the releases that enforce it (3.2 and later)', () => {
    const argv = ['--mouse=sdk', '--no-window'];
    expect(checkArgv(argv, target('3.1'))).toEqual([]);
    expect(checkArgv(argv, target('3.2')).map((p) => p.reason)).toEqual(['--mouse=sdk 需要播放视频（不播放时可用 uhid）']);
  });

  it('refuses aoa input without OTG only on Windows', () => {
    const argv = ['--keyboard=aoa'];
    expect(checkArgv(argv, { ...target('4.1') })).toEqual([]);
    expect(checkArgv(argv, { ...target('4.1'), windows: true, linux: false }).map((p) => p.flags)).toEqual([['--keyboard']]);
  });
});

describe('values are checked before launch', () => {
  it.each<[string, string, boolean]>([
    ['--window-x', 'abc', false],
    ['--window-x', 'auto', true],
    ['--window-x', '-40000', false],
    ['--max-size', '65535', true],
    ['--max-size', '65536', false],
    ['--video-bit-rate', '8M', true],
    ['--video-bit-rate', '8 M', false],
    ['--video-bit-rate', '3000M', false],
    ['--audio-output-buffer', '1001', false],
    ['--tunnel-host', 'localhost', false],
    ['--tunnel-host', '10.0.0.2', true],
    ['--video-codec-options', 'profile:2,level:4', false],
    ['--video-codec-options', 'i-frame-interval:float=0.5', true],
    ['--crop', '1080:1080:0', false],
    ['--background-color', '#12345', false],
    ['--shortcut-mod', 'lctrl+lalt', false],
    ['--new-display', '/240', true],
    ['--new-display', '1920x', false],
    ['--capture-orientation', '@', true],
    ['--capture-orientation', '45', false],
    ['--port', '27183:27199', true],
    ['--port', '27183-27199', false],
  ])('%s=%s valid: %s', (flag, value, ok) => {
    expect(valueProblem(byFlag.get(flag)!, value) === null).toBe(ok);
    expect(checkArgv([`${flag}=${value}`], target('4.1')).some((p) => p.flags.includes(flag))).toBe(!ok);
  });
});

describe('version awareness', () => {
  it('an unknown version holds nothing back; an older one drops newer options and values', () => {
    const values = { '--min-size-alignment': '8', '--video-codec': 'vp9', '--max-fps': '60' };
    expect(buildArgv(values, { version: null, linux: true, windows: false })).toEqual(['--max-fps=60', '--video-codec=vp9', '--min-size-alignment=8']);
    expect(buildArgv(values, target('4.0'))).toEqual(['--max-fps=60', '--min-size-alignment=8']);
    expect(buildArgv(values, target('3.3.4'))).toEqual(['--max-fps=60']);
  });

  it('--hwdec, which no release up to 4.1 has, is composed only for 5.0', () => {
    const values = { '--hwdec': 'vaapi' };
    expect(buildArgv(values, target('4.1'))).toEqual([]);
    expect(buildArgv(values, target('5.0'))).toEqual(['--hwdec=vaapi']);
  });

  it('V4L2 options exist only on Linux', () => {
    const values = { '--v4l2-sink': '/dev/video2' };
    expect(buildArgv(values, { version: null, linux: false, windows: true })).toEqual([]);
    expect(buildArgv(values, target('2.7'))).toEqual(['--v4l2-sink=/dev/video2']);
  });
});
