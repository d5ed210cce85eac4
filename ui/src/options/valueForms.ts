import { t } from '../i18n';

// The value forms scrcpy's command-line parser takes, per option (by emitted
// flag). Read from scrcpy 4.1's app/src/cli.c (the parse_* functions) and its
// manual page; where scrcpy hands the text to the device unparsed, the form is
// the one its manual documents. Each check answers null when scrcpy takes the
// text, else the reason it would refuse it. Where scrcpy accepts more than is
// sensible (strtol's hexadecimal and octal numbers), only the plain form is taken.

export type ValueCheck = (text: string) => string | null;

const DECIMAL = /^[+-]?\d+$/;

function int(min: number, max: number, extra?: (n: number) => string | null): ValueCheck {
  return (text) => {
    if (!DECIMAL.test(text)) return t('form.integer', { min, max });
    const n = Number(text);
    if (n < min || n > max) return t('form.range', { min, max });
    return extra ? extra(n) : null;
  };
}

/** Bit rates: an integer with an optional K or M suffix, at most 2^31-1 bits per second. */
const bitRate: ValueCheck = (text) => {
  const m = /^(\d+)([kKmM]?)$/.exec(text);
  if (!m) return t('form.bitRate');
  const mul = m[2] === '' ? 1 : /[kK]/.test(m[2]) ? 1000 : 1000000;
  return Number(m[1]) * mul > 0x7fffffff ? t('form.bitRateMax') : null;
};

/** A decimal number handed to the device as text (frame rate, angle, zoom). */
function decimal(signed: boolean): ValueCheck {
  const re = signed ? /^[+-]?(\d+(\.\d*)?|\.\d+)$/ : /^(\d+(\.\d*)?|\.\d+)$/;
  return (text) => (re.test(text) ? null : signed ? t('form.signed') : t('form.unsigned'));
}

const port = int(0, 0xffff);

const portRange: ValueCheck = (text) => {
  const parts = text.split(':');
  if (parts.length > 2) return t('form.portRange');
  for (const p of parts) {
    const bad = port(p);
    if (bad) return t('form.portRangeValues');
  }
  return null;
};

const ORIENTATIONS = ['0', '90', '180', '270', 'flip0', 'flip90', 'flip180', 'flip270'];

const captureOrientation: ValueCheck = (text) => {
  const rest = text.startsWith('@') ? text.slice(1) : text;
  if (text === '@' || ORIENTATIONS.includes(rest)) return null;
  return t('form.orientation');
};

const SHORTCUT_MODS = ['lctrl', 'rctrl', 'lalt', 'ralt', 'lsuper', 'rsuper'];

const shortcutMods: ValueCheck = (text) =>
  text.split(',').every((m) => SHORTCUT_MODS.includes(m)) ? null : t('form.shortcutMods', { mods: SHORTCUT_MODS.join(t('form.shortcutModsSeparator')) });

const mouseBind: ValueCheck = (text) =>
  /^[-+bhsn]{4}(:[-+bhsn]{4})?$/.test(text) ? null : t('form.keyInjection');

const hexColor: ValueCheck = (text) =>
  /^#?([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/.test(text) ? null : t('form.color');

const ipv4: ValueCheck = (text) => {
  const parts = text.split('.');
  const ok = parts.length === 4 && parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255);
  return ok ? null : t('form.ipv4');
};

/** key[:type]=value, comma-separated; type is int, long, float or string. */
const codecOptions: ValueCheck = (text) => {
  const item = /^[A-Za-z0-9_.-]+(:(int|long|float|string))?=[^,]+$/;
  return text.split(',').every((i) => item.test(i)) ? null : t('form.codecOptions');
};

const crop: ValueCheck = (text) => (/^\d+:\d+:\d+:\d+$/.test(text) ? null : t('form.crop'));

const size: ValueCheck = (text) => (/^\d+x\d+$/.test(text) ? null : t('form.size'));

const newDisplay: ValueCheck = (text) =>
  /^(\d+x\d+)?(\/\d+)?$/.test(text) && text !== '' ? null : t('form.newDisplay');

const cameraAr: ValueCheck = (text) =>
  text === 'sensor' || /^\d+:\d+$/.test(text) || /^(\d+(\.\d*)?|\.\d+)$/.test(text)
    ? null
    : t('form.aspect');

const windowPosition: ValueCheck = (text) => (text === 'auto' ? null : int(-0x7fff, 0x7fff)(text));

const nonEmpty: ValueCheck = (text) => (text.trim() === '' ? t('check.empty') : null);

const noSpaceEdges: ValueCheck = (text) =>
  text.trim() !== text ? t('form.trimmed') : text === '' ? t('check.empty') : null;

const BUFFER_MS = int(0, 60 * 60 * 1000);

/** Value checks by emitted flag; options without an entry take any text but the empty one. */
export const VALUE_CHECKS: Readonly<Record<string, ValueCheck>> = {
  '--port': portRange,
  '--tunnel-host': ipv4,
  '--tunnel-port': port,
  '--video-bit-rate': bitRate,
  '--max-size': int(0, 0xffff),
  '--max-fps': decimal(false),
  '--video-encoder': noSpaceEdges,
  '--video-codec-options': codecOptions,
  '--video-buffer': BUFFER_MS,
  '--angle': decimal(true),
  '--crop': crop,
  '--audio-bit-rate': bitRate,
  '--audio-encoder': noSpaceEdges,
  '--audio-codec-options': codecOptions,
  '--audio-buffer': BUFFER_MS,
  '--audio-output-buffer': int(0, 1000),
  '--mouse-bind': mouseBind,
  '--shortcut-mod': shortcutMods,
  '--window-title': nonEmpty,
  '--window-x': windowPosition,
  '--window-y': windowPosition,
  '--window-width': int(0, 0xffff),
  '--window-height': int(0, 0xffff),
  '--background-color': hexColor,
  '--record': nonEmpty,
  '--time-limit': int(0, 0x7fffffff),
  '--v4l2-sink': noSpaceEdges,
  '--v4l2-buffer': BUFFER_MS,
  '--camera-id': noSpaceEdges,
  '--camera-size': size,
  '--camera-ar': cameraAr,
  '--camera-fps': int(0, 0xffff),
  '--camera-zoom': decimal(false),
  '--new-display': newDisplay,
  '--display-id': int(0, 0x7fffffff),
  '--start-app': noSpaceEdges,
  '--capture-orientation': captureOrientation,
  '--screen-off-timeout': int(0, Math.floor(0x7fffffff / 1000)),
  '--push-target': nonEmpty,
};
