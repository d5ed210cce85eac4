// The combinations of options that scrcpy's command-line parser refuses.
// Read from scrcpy's app/src/cli.c, the checks at the end of
// parse_args_with_getopt (each rule names the release it was read from, and
// the first release that enforces it where that is later than the options it
// involves). A rule tests the facts that scrcpy itself derives from the
// options (what is mirrored, played, recorded; which input modes are in force),
// so the combinations it implies are caught as scrcpy would catch them.

import { t, type TextKey } from '../i18n';

/** One parsed argument list: emitted flag → its value ("" for a flag without one). */
export type ArgMap = ReadonlyMap<string, string>;

/** What scrcpy derives from the options before it checks them. */
export interface Facts {
  has: (flag: string) => boolean;
  val: (flag: string) => string | undefined;
  /** A number-valued option given with a value other than 0. */
  nonZero: (flag: string) => boolean;
  control: boolean;
  otg: boolean;
  v4l2: boolean;
  record: boolean;
  videoPlayback: boolean;
  audioPlayback: boolean;
  video: boolean;
  audio: boolean;
  camera: boolean;
  /** Input modes after scrcpy resolves "auto": disabled, sdk, uhid, aoa, or auto (left unresolved). */
  keyboard: string;
  mouse: string;
  gamepad: string;
  /** The explicit --audio-source, or what scrcpy picks for the video source. */
  audioSource: string;
  audioCodec: string;
  videoCodec: string;
  /** --record-format, else the record file's extension when it names a format; null when neither. */
  recordFormat: string | null;
  /** The recording orientation: --record-orientation, else --orientation. */
  recordOrientation: string;
  windows: boolean;
}

const RECORD_FORMATS = ['mp4', 'mkv', 'm4a', 'mka', 'opus', 'aac', 'flac', 'wav'];
const AUDIO_ONLY_FORMATS = ['m4a', 'mka', 'opus', 'aac', 'flac', 'wav'];

function guessFormat(file: string | undefined): string | null {
  if (file === undefined) return null;
  const dot = file.lastIndexOf('.');
  if (dot < 0) return null;
  const ext = file.slice(dot + 1);
  return RECORD_FORMATS.includes(ext) ? ext : null;
}

export function deriveFacts(args: ArgMap, windows: boolean): Facts {
  const has = (f: string) => args.has(f);
  const val = (f: string) => args.get(f);
  const nonZero = (f: string) => {
    const v = args.get(f);
    return v !== undefined && v !== '' && Number(v) !== 0;
  };
  const control = !has('--no-control');
  const otg = has('--otg');
  const v4l2 = has('--v4l2-sink');
  const record = has('--record');
  const noVideo = has('--no-video');
  const noAudio = has('--no-audio');
  const videoPlayback = !(noVideo || has('--no-video-playback') || has('--no-playback') || has('--no-window'));
  const audioPlayback = !(noAudio || has('--no-audio-playback') || has('--no-playback'));
  const video = !noVideo && (videoPlayback || record || v4l2);
  const audio = !noAudio && (audioPlayback || record);
  const camera = val('--video-source') === 'camera';

  let keyboard = val('--keyboard') ?? 'auto';
  let mouse = val('--mouse') ?? 'auto';
  const gamepad = val('--gamepad') ?? 'disabled';
  if (control && !camera) {
    if (keyboard === 'auto') keyboard = otg ? 'aoa' : 'sdk';
    if (mouse === 'auto') mouse = otg ? 'aoa' : videoPlayback ? 'sdk' : 'disabled';
  }

  let audioSource = val('--audio-source') ?? 'auto';
  if (audio && audioSource === 'auto') {
    audioSource = camera ? 'mic' : has('--audio-dup') ? 'playback' : 'output';
  }

  return {
    has, val, nonZero, control, otg, v4l2, record, videoPlayback, audioPlayback, video, audio, camera,
    keyboard, mouse, gamepad, audioSource,
    audioCodec: val('--audio-codec') ?? 'opus',
    videoCodec: val('--video-codec') ?? 'h264',
    recordFormat: val('--record-format') ?? guessFormat(val('--record')),
    recordOrientation: val('--record-orientation') ?? val('--orientation') ?? '0',
    windows,
  };
}

export interface Rule {
  /** The options the panel marks when the rule is broken (emitted flags). */
  marks: readonly string[];
  /** Why scrcpy refuses the combination, as the user reads it, in the page's language. */
  reason: () => string;
  /** The scrcpy release the rule was read from. */
  read: string;
  /** The first release that enforces it, when that is later than the options it names. */
  since?: string;
  broken: (f: Facts) => boolean;
}

const CAMERA_ONLY = ['--camera-id', '--camera-ar', '--camera-facing', '--camera-fps', '--camera-high-speed', '--camera-size'];
const NEEDS_CONTROL: ReadonlyArray<[string, TextKey]> = [
  ['--turn-screen-off', 'rule.what.turnScreenOff'],
  ['--stay-awake', 'rule.what.stayAwake'],
  ['--show-touches', 'rule.what.showTouches'],
  ['--power-off-on-close', 'rule.what.powerOffOnClose'],
  ['--start-app', 'rule.what.startApp'],
  ['--keep-active', 'rule.what.keepActive'],
];
const OTG_REFUSES: ReadonlyArray<[string, TextKey]> = [
  ['--record', 'rule.what.record'],
  ['--turn-screen-off', 'rule.what.turnScreenOff'],
  ['--stay-awake', 'rule.what.stayAwake'],
  ['--show-touches', 'rule.what.showTouches'],
  ['--power-off-on-close', 'rule.what.powerOffOnClose'],
  ['--v4l2-sink', 'rule.what.v4l2'],
];
const STREAM_OFF = ['--no-video', '--no-audio', '--no-playback', '--no-video-playback', '--no-audio-playback', '--no-window'];

/** Every rule, in the order scrcpy checks them. */
export const RULES: readonly Rule[] = [
  {
    marks: ['--prefer-text', '--raw-key-events'], read: '4.1',
    reason: () => t('rule.preferTextRaw'),
    broken: (f) => f.has('--prefer-text') && f.has('--raw-key-events'),
  },
  {
    marks: ['--no-control', ...STREAM_OFF], read: '4.1',
    reason: () => t('rule.nothingToDo'),
    broken: (f) => !f.video && !f.audio && !f.control && !f.otg,
  },
  {
    marks: ['--v4l2-sink', '--no-video'], read: '4.1',
    reason: () => t('rule.v4l2NoVideo'),
    broken: (f) => f.v4l2 && f.has('--no-video'),
  },
  {
    marks: ['--v4l2-sink', '--flex-display'], read: '4.1',
    reason: () => t('rule.v4l2Flex'),
    broken: (f) => f.v4l2 && f.has('--flex-display'),
  },
  {
    marks: ['--v4l2-buffer'], read: '4.1',
    reason: () => t('rule.v4l2Buffer'),
    broken: (f) => f.has('--v4l2-buffer') && !f.v4l2,
  },
  {
    marks: ['--mouse', ...STREAM_OFF], read: '4.1', since: '3.2',
    reason: () => t('rule.mouseSdk'),
    broken: (f) => f.control && !f.camera && f.val('--mouse') === 'sdk' && !f.videoPlayback,
  },
  {
    marks: ['--new-display', '--video-source'], read: '4.1',
    reason: () => t('rule.newDisplaySource'),
    broken: (f) => f.has('--new-display') && f.camera,
  },
  {
    marks: ['--new-display', '--no-video'], read: '4.1',
    reason: () => t('rule.newDisplayNoVideo'),
    broken: (f) => f.has('--new-display') && f.has('--no-video'),
  },
  {
    marks: ['--otg', '--no-control'], read: '4.1',
    reason: () => t('rule.otgControl'),
    broken: (f) => f.otg && !f.control,
  },
  {
    marks: ['--otg', '--keyboard'], read: '4.1',
    reason: () => t('rule.otgKeyboard'),
    broken: (f) => f.otg && f.control && !['aoa', 'disabled'].includes(f.keyboard),
  },
  {
    marks: ['--otg', '--mouse'], read: '4.1',
    reason: () => t('rule.otgMouse'),
    broken: (f) => f.otg && f.control && !['aoa', 'disabled'].includes(f.mouse),
  },
  {
    marks: ['--otg', '--gamepad'], read: '4.1',
    reason: () => t('rule.otgGamepad'),
    broken: (f) => f.otg && f.control && !['aoa', 'disabled'].includes(f.gamepad),
  },
  {
    marks: ['--otg', '--keyboard', '--mouse', '--gamepad'], read: '4.1',
    reason: () => t('rule.otgAllDisabled'),
    broken: (f) => f.otg && f.keyboard === 'disabled' && f.mouse === 'disabled' && f.gamepad === 'disabled',
  },
  {
    marks: ['--keyboard', '--prefer-text', '--raw-key-events', '--no-key-repeat', '--no-control', '--video-source'],
    read: '4.1',
    reason: () => t('rule.keyboardSdk'),
    broken: (f) =>
      f.keyboard !== 'sdk' && (f.has('--prefer-text') || f.has('--raw-key-events') || f.has('--no-key-repeat')),
  },
  {
    marks: ['--mouse', '--no-mouse-hover', '--no-control', '--video-source', ...STREAM_OFF], read: '4.1',
    reason: () => t('rule.mouseHover'),
    broken: (f) => f.mouse !== 'sdk' && f.has('--no-mouse-hover'),
  },
  {
    marks: ['--display-id', '--video-source'], read: '4.1',
    reason: () => t('rule.displayIdSource'),
    broken: (f) => f.camera && f.nonZero('--display-id'),
  },
  {
    marks: ['--display-ime-policy', '--video-source'], read: '4.1',
    reason: () => t('rule.imePolicySource'),
    broken: (f) => f.camera && f.has('--display-ime-policy'),
  },
  {
    marks: ['--camera-id', '--camera-facing'], read: '4.1',
    reason: () => t('rule.cameraIdFacing'),
    broken: (f) => f.camera && f.has('--camera-id') && (f.val('--camera-facing') ?? '') !== '',
  },
  {
    marks: ['--camera-size', '--max-size'], read: '4.1',
    reason: () => t('rule.cameraSizeMax'),
    broken: (f) => f.camera && f.has('--camera-size') && f.nonZero('--max-size'),
  },
  {
    marks: ['--camera-size', '--camera-ar'], read: '4.1',
    reason: () => t('rule.cameraSizeAr'),
    broken: (f) => f.camera && f.has('--camera-size') && f.has('--camera-ar'),
  },
  {
    marks: ['--camera-high-speed', '--camera-fps'], read: '4.1',
    reason: () => t('rule.cameraHighSpeed'),
    broken: (f) => f.camera && f.has('--camera-high-speed') && !f.nonZero('--camera-fps'),
  },
  {
    marks: [...CAMERA_ONLY, '--video-source'], read: '4.1',
    reason: () => t('rule.cameraOnly'),
    broken: (f) =>
      !f.camera &&
      CAMERA_ONLY.some((c) =>
        c === '--camera-fps' ? f.nonZero(c) : c === '--camera-facing' ? (f.val(c) ?? '') !== '' : f.has(c)),
  },
  {
    marks: ['--display-id', '--new-display'], read: '4.1',
    reason: () => t('rule.displayIdNew'),
    broken: (f) => f.nonZero('--display-id') && f.has('--new-display'),
  },
  {
    marks: ['--flex-display', '--new-display', '--video-source'], read: '4.1',
    reason: () => t('rule.flexNewDisplay'),
    broken: (f) => f.has('--flex-display') && (f.camera || !f.has('--new-display')),
  },
  {
    marks: ['--flex-display', '--no-control'], read: '4.1',
    reason: () => t('rule.flexNoControl'),
    broken: (f) => f.has('--flex-display') && !f.camera && f.has('--new-display') && !f.control,
  },
  {
    marks: ['--flex-display', '--crop'], read: '4.1',
    reason: () => t('rule.flexCrop'),
    broken: (f) => f.has('--flex-display') && !f.camera && f.has('--new-display') && f.control && f.has('--crop'),
  },
  {
    marks: ['--flex-display', '--window-width', '--window-height'], read: '4.1',
    reason: () => t('rule.flexWindowSize'),
    broken: (f) =>
      f.has('--flex-display') && !f.camera && f.has('--new-display') && f.control && !f.has('--crop') &&
      (f.nonZero('--window-width') || f.nonZero('--window-height')),
  },
  {
    marks: ['--display-ime-policy', '--display-id', '--new-display'], read: '4.1',
    reason: () => t('rule.imePolicySecondary'),
    broken: (f) => !f.camera && f.has('--display-ime-policy') && !f.nonZero('--display-id') && !f.has('--new-display'),
  },
  {
    marks: ['--audio-dup', '--no-audio', ...STREAM_OFF], read: '4.1',
    reason: () => t('rule.audioDupNoAudio'),
    broken: (f) => f.has('--audio-dup') && !f.audio,
  },
  {
    marks: ['--audio-dup', '--audio-source', '--video-source'], read: '4.1',
    reason: () => t('rule.audioDupSource'),
    broken: (f) => f.has('--audio-dup') && f.audio && f.audioSource !== 'playback',
  },
  {
    marks: ['--record-format'], read: '4.1',
    reason: () => t('rule.formatNoRecord'),
    broken: (f) => f.has('--record-format') && !f.record,
  },
  {
    marks: ['--record', '--no-video', '--no-audio'], read: '4.1',
    reason: () => t('rule.recordNothing'),
    broken: (f) => f.record && !f.video && !f.audio,
  },
  {
    marks: ['--record', '--record-format'], read: '4.1',
    reason: () => t('rule.recordUnknownExt'),
    broken: (f) => f.record && (f.video || f.audio) && f.recordFormat === null,
  },
  {
    marks: ['--orientation', '--record'], read: '4.1',
    reason: () => t('rule.recordFlip'),
    broken: (f) => f.record && (f.video || f.audio) && f.recordFormat !== null && f.recordOrientation.startsWith('flip'),
  },
  {
    marks: ['--record', '--record-format', '--no-video'], read: '4.1',
    reason: () => t('rule.audioOnlyFormat'),
    broken: (f) => f.record && f.video && f.recordFormat !== null && AUDIO_ONLY_FORMATS.includes(f.recordFormat),
  },
  {
    marks: ['--record', '--record-format', '--audio-codec'], read: '4.1',
    reason: () => t('rule.formatCodec'),
    broken: (f) => {
      if (!f.record || (!f.video && !f.audio) || f.recordFormat === null) return false;
      const need: Record<string, string> = { opus: 'opus', aac: 'aac', flac: 'flac', wav: 'raw' };
      const wanted = need[f.recordFormat];
      return wanted !== undefined && f.audioCodec !== wanted;
    },
  },
  {
    marks: ['--record', '--record-format', '--audio-codec'], read: '4.1',
    reason: () => t('rule.mp4Raw'),
    broken: (f) =>
      f.record && (f.video || f.audio) && (f.recordFormat === 'mp4' || f.recordFormat === 'm4a') && f.audioCodec === 'raw',
  },
  {
    marks: ['--record', '--record-format', '--video-codec'], read: '4.1', since: '4.1',
    reason: () => t('rule.mp4Vp8'),
    broken: (f) => f.record && (f.video || f.audio) && f.recordFormat === 'mp4' && f.videoCodec === 'vp8',
  },
  ...NEEDS_CONTROL.map(([flag, what]): Rule => ({
    marks: [flag, '--no-control'], read: '4.1',
    reason: () => t('rule.noControl', { what: t(what) }),
    broken: (f) => !f.control && f.has(flag),
  })),
  {
    marks: ['--keyboard', '--mouse', '--otg'], read: '4.1',
    reason: () => t('rule.windowsAoa'),
    broken: (f) => f.windows && !f.otg && (f.keyboard === 'aoa' || f.mouse === 'aoa'),
  },
  ...OTG_REFUSES.map(([flag, what]): Rule => ({
    marks: ['--otg', flag], read: '4.1',
    reason: () => t('rule.otgRefuses', { what: t(what) }),
    broken: (f) => f.otg && f.control && f.has(flag),
  })),
  {
    marks: ['--otg', '--display-id'], read: '4.1',
    reason: () => t('rule.otgDisplay'),
    broken: (f) => f.otg && f.control && f.nonZero('--display-id'),
  },
];
