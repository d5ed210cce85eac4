// Every argument list the catalogue and the presets can compose on their own:
// each preset, each switch, each enumerated value, each placeholder, and the
// combinations of options that scrcpy refuses together.
import { OPTIONS } from '../options/catalogue';
import { emittedFlag } from '../options/flags';
import { PRESETS } from '../options/presets';
import { BARE, buildArgv, presetValues } from '../options/values';

export interface Case {
  name: string;
  argv: string[];
}

const place = { folder: '/home/u/Videos', serial: 'SER1', now: new Date(2026, 0, 2, 3, 4, 5) };

/** The combinations of item "refused together": each pair (or set) of values. */
export const COMBINATIONS: ReadonlyArray<Record<string, string | true>> = [
  { '--camera-id': '0' },
  { '--camera-high-speed': true, '--video-source': 'camera' },
  { '--flex-display': true },
  { '--flex-display': true, '--new-display': BARE },
  { '--flex-display': true, '--new-display': BARE, '--no-control': true },
  { '--no-control': true, '--turn-screen-off': true },
  { '--no-control': true, '--stay-awake': true },
  { '--no-control': true, '--show-touches': true },
  { '--no-control': true, '--power-off-on-close': true },
  { '--no-control': true, '--start-app': 'com.tencent.mm' },
  { '--no-control': true, '--keep-active': true },
  { '--no-control': true, '--prefer-text': true },
  { '--prefer-text': true, '--raw-key-events': true },
  { '--keyboard': 'uhid', '--no-key-repeat': true },
  { '--mouse': 'uhid', '--no-mouse-hover': true },
  { '--no-window': true, '--mouse': 'sdk' },
  { '--record': 'a.m4a' },
  { '--record': 'a.m4a', '--no-video': true },
  { '--record': 'a.opus', '--no-video': true, '--audio-codec': 'aac' },
  { '--record': 'a.wav', '--no-video': true, '--audio-codec': 'raw' },
  { '--record': 'a.mp4', '--audio-codec': 'raw' },
  { '--record': 'a.mp4', '--video-codec': 'vp8' },
  { '--record': 'a' },
  { '--record': 'a', '--record-format': 'mkv' },
  { '--record-format': 'mkv' },
  { '--record': 'a.mp4', '--orientation': 'flip90' },
  { '--audio-dup': true, '--audio-source': 'mic' },
  { '--audio-dup': true, '--no-audio': true },
  { '--audio-dup': true, '--video-source': 'camera' },
  { '--otg': true, '--keyboard': 'uhid' },
  { '--otg': true, '--no-control': true },
  { '--otg': true, '--keyboard': 'disabled', '--mouse': 'disabled' },
  { '--otg': true, '--turn-screen-off': true },
  { '--otg': true, '--record': 'a.mp4' },
  { '--new-display': BARE, '--display-id': '1' },
  { '--new-display': BARE, '--no-video': true },
  { '--new-display': BARE, '--video-source': 'camera' },
  { '--display-ime-policy': 'local' },
  { '--display-ime-policy': 'local', '--new-display': BARE },
  { '--video-source': 'camera', '--display-id': '1' },
  { '--video-source': 'camera', '--camera-id': '0', '--camera-facing': 'back' },
  { '--video-source': 'camera', '--camera-size': '1920x1080', '--max-size': '1280' },
  { '--video-source': 'camera', '--camera-size': '1920x1080', '--max-size': '0' },
  { '--video-source': 'camera', '--camera-size': '1920x1080', '--camera-ar': '4:3' },
  { '--no-control': true, '--no-playback': true },
  { '--no-control': true, '--no-video': true, '--no-audio': true },
  { '--v4l2-buffer': '50' },
  { '--v4l2-sink': '/dev/video2', '--no-video': true },
  { '--v4l2-sink': '/dev/video2', '--v4l2-buffer': '50' },
];

function valuesOf(set: Record<string, string | true>): Record<string, string | boolean> {
  const out: Record<string, string | boolean> = {};
  for (const [flag, v] of Object.entries(set)) {
    const opt = OPTIONS.find((o) => emittedFlag(o.flag) === flag);
    if (!opt) throw new Error(`no option ${flag}`);
    out[opt.flag] = v;
  }
  return out;
}

export function composableCases(): Case[] {
  const cases: Case[] = [];
  for (const p of PRESETS) cases.push({ name: `preset ${p.id}`, argv: buildArgv(presetValues(p.id, undefined, place)!.values) });
  for (const o of OPTIONS) {
    const flag = emittedFlag(o.flag);
    if (o.type === 'bool') cases.push({ name: `switch ${flag}`, argv: buildArgv({ [o.flag]: true }) });
    for (const v of o.options ?? []) cases.push({ name: `value ${flag}=${v}`, argv: buildArgv({ [o.flag]: v }) });
    if (o.placeholder !== undefined) cases.push({ name: `placeholder ${flag}`, argv: buildArgv({ [o.flag]: o.placeholder }) });
    if (o.bareable) cases.push({ name: `bare ${flag}`, argv: buildArgv({ [o.flag]: BARE }) });
  }
  for (const c of COMBINATIONS) cases.push({ name: `combination ${comboName(c)}`, argv: buildArgv(valuesOf(c)) });
  return cases;
}

/** "--no-window --mouse=sdk": a combination's flags with their values. */
export function comboName(c: Record<string, string | true>): string {
  return Object.entries(c)
    .map(([k, v]) => (v === true || v === BARE ? k : `${k}=${v}`))
    .join(' ');
}
