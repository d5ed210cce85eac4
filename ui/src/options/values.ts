import { OPTIONS } from './catalogue';
import { emittedFlag, optionByEmittedFlag } from './flags';
import { PRESETS } from './presets';
import type { OptionDef } from './types';

/** Marks a bareable option written as its flag alone, without a value. */
export const BARE = '__BARE__';

/** Values keyed by an option's full flag text ("-m, --max-size"). Unknown keys are ignored by readers. */
export type OptionValue = boolean | string;
export type OptionValues = Readonly<Record<string, OptionValue>>;

/** The values after one control change: false and the empty text remove the entry. */
export function setOptionValue(values: OptionValues, flag: string, value: OptionValue): OptionValues {
  const next: Record<string, OptionValue> = { ...values };
  if (value === false || value === '') delete next[flag];
  else next[flag] = value;
  return next;
}

/**
 * The values a preset stands for, built from its settings alone (nothing of the
 * previous values survives; false and empty texts are kept). Undefined for an unknown id.
 */
export function presetValues(id: string): OptionValues | undefined {
  const preset = PRESETS.find((p) => p.id === id);
  if (!preset) return undefined;
  const next: Record<string, OptionValue> = {};
  for (const [key, value] of Object.entries(preset.args)) {
    const opt = optionByEmittedFlag(key);
    if (opt) next[opt.flag] = value;
  }
  return next;
}

function has(values: OptionValues, flag: string): boolean {
  return Object.prototype.hasOwnProperty.call(values, flag);
}

/** The scrcpy argument list: catalogue order, long forms only, one element per value. */
export function buildArgv(values: OptionValues): string[] {
  const argv: string[] = [];
  for (const opt of OPTIONS) {
    if (!has(values, opt.flag)) continue;
    const value = values[opt.flag];
    if (value === false) continue;
    const flag = emittedFlag(opt.flag);
    if (opt.type === 'bool') {
      if (value === true) argv.push(flag);
      continue;
    }
    const text = String(value);
    if (text === '') continue;
    // A value with spaces stays one element: the backend passes argv as-is, no shell.
    argv.push(text === BARE ? flag : `${flag}=${text}`);
  }
  return argv;
}

/** Drives the row highlight and the bare badge. */
export function isEnabled(opt: OptionDef, values: OptionValues): boolean {
  if (!has(values, opt.flag)) return false;
  const value = values[opt.flag];
  if (opt.type === 'bool') return value === true;
  return value !== false && value !== '';
}

/** Counted in the tab: any entry but false, the empty text included. */
export function isSet(opt: OptionDef, values: OptionValues): boolean {
  return has(values, opt.flag) && values[opt.flag] !== false;
}

export function groupOptions(group: string): OptionDef[] {
  return OPTIONS.filter((o) => o.group === group);
}

export function groupSetCount(group: string, values: OptionValues): number {
  return groupOptions(group).filter((o) => isSet(o, values)).length;
}
