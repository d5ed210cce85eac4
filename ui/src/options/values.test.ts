import { describe, expect, it } from 'vitest';
import { OPTIONS } from './catalogue';
import {
  bareToggleValue, defaultEntryLabel, fieldValue, selectValue, switchValue,
} from './controls';
import {
  BARE, buildArgv, groupSetCount, isEnabled, presetValues, setOptionValue, type OptionValues,
} from './values';

const opt = (flag: string) => {
  const o = OPTIONS.find((x) => x.flag === flag);
  if (!o) throw new Error(flag);
  return o;
};

describe('presets', () => {
  it.each([
    ['default', []],
    ['smooth', ['--video-bit-rate=4M', '--max-size=1280', '--max-fps=60', '--video-buffer=0', '--audio-buffer=30']],
    ['quality', ['--video-bit-rate=20M', '--max-size=0', '--max-fps=60', '--video-codec=h265']],
    ['record', ['--video-bit-rate=16M', '--record=Kestrix-device-20261216-210305.mp4', '--record-format=mp4', '--no-window']],
    ['readonly', ['--no-control']],
    ['screenoff', ['--max-fps=30', '--no-audio', '--turn-screen-off', '--stay-awake']],
    ['multi', ['--no-audio', '--new-display=1280x720/240']],
    ['otg', ['--keyboard=aoa', '--mouse=aoa', '--otg']],
  ])('%s builds its argument list in catalogue order', (id, argv) => {
    const place = { folder: null, serial: '', now: new Date(2026, 11, 16, 21, 3, 5) };
    expect(buildArgv(presetValues(id, undefined, place)!.values)).toEqual(argv);
  });

  it('stores preset values under the full flag text, replacing everything', () => {
    expect(presetValues('smooth')?.values).toEqual({
      '-b, --video-bit-rate': '4M', '-m, --max-size': '1280', '--max-fps': '60',
      '--video-buffer': '0', '--audio-buffer': '30',
    });
    expect(presetValues('readonly')?.values).toEqual({ '-n, --no-control': true, '-S, --turn-screen-off': false });
    expect(presetValues('nope')).toBeUndefined();
  });

  it('counts the empty --start-app of "multi" in its tab, but does not enable or emit it', () => {
    const v = presetValues('multi')!.values;
    expect(groupSetCount('display', v)).toBe(2);
    expect(isEnabled(opt('--start-app'), v)).toBe(false);
    expect(isEnabled(opt('--new-display'), v)).toBe(true);
  });
});

describe('buildArgv', () => {
  it.each<[string, OptionValues, string[]]>([
    ['"0" is a value', { '-m, --max-size': '0' }, ['--max-size=0']],
    ['empty text emits nothing', { '--crop': '' }, []],
    ['bare string', { '--new-display': BARE }, ['--new-display']],
    ['--tcpip is a switch now: an address is never composed', { '--tcpip': '+192.168.1.5' }, []],
    ['--tcpip switched on', { '--tcpip': true }, ['--tcpip']],
    ['bare enum', { '--pause-on-exit': BARE }, ['--pause-on-exit']],
    ['enum value', { '--pause-on-exit': 'if-error' }, ['--pause-on-exit=if-error']],
    ['space stays one element', { '--window-title': '我的 手机' }, ['--window-title=我的 手机']],
    ['bool false emits nothing', { '-S, --turn-screen-off': false }, []],
    ['bool with a text emits nothing', { '--otg': 'yes' }, []],
    ['unknown keys ignored', { '--bogus': 'x', max: true }, []],
    ['value kept unchanged', { '--crop': ' a=b ' }, ['--crop= a=b ']],
    ['order is the catalogue', { '-V, --verbosity': 'debug', '--tcpip': true }, ['--tcpip', '--verbosity=debug']],
    ['selectors that clash with -s are gone', { '-d, --select-usb': true, '-e, --select-tcpip': true }, []],
  ])('%s', (_, values, argv) => {
    expect(buildArgv(values)).toEqual(argv);
  });
});

describe('control rules', () => {
  it('setOptionValue removes on false and empty text, sets anything else', () => {
    let v: OptionValues = { '--otg': true, '--crop': 'x' };
    v = setOptionValue(v, '--otg', false);
    v = setOptionValue(v, '--crop', '');
    v = setOptionValue(v, '--new-display', BARE);
    expect(v).toEqual({ '--new-display': BARE });
  });

  it('switch turns a preset false into true and true into false', () => {
    expect([switchValue(false), switchValue(undefined), switchValue(true)]).toEqual([true, true, false]);
  });

  it.each([
    ['--video-codec', '', ''],
    ['--video-codec', 'av1', 'av1'],
    // A choice labelled as the default emits nothing, bareable or not.
    ['--pause-on-exit', '', ''],
    ['--pause-on-exit', 'true', 'true'],
  ])('drop-down of %s choosing %j passes %j', (flag, chosen, passed) => {
    expect(selectValue(opt(flag), chosen)).toBe(passed);
  });

  it.each([
    // An emptied field turns the option off; the bare form is the toggle's.
    ['--new-display', '', ''],
    ['--new-display', '1920x1080', '1920x1080'],
    ['--crop', '', ''],
    ['-m, --max-size', '', ''],
  ])('field of %s edited to %j passes %j', (flag, text, passed) => {
    expect(fieldValue(opt(flag), text)).toBe(passed);
  });

  it('bare toggle goes unset/valued → bare → unset', () => {
    expect([bareToggleValue(undefined), bareToggleValue('x'), bareToggleValue(BARE)]).toEqual([BARE, BARE, '']);
  });

  it.each([
    ['--video-codec', '默认 (h264)'],
    ['--render-driver', '默认'],
    ['--pause-on-exit', '默认 (false)'],
  ])('first drop-down entry of %s reads %s', (flag, label) => {
    expect(defaultEntryLabel(opt(flag))).toBe(label);
  });
});
