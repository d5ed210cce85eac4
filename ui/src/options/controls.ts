import { BARE, type OptionValue } from './values';
import type { OptionDef } from './types';

// What each kind of control hands to setOptionValue. Kept apart from the
// components so the rules can be checked without rendering anything.

/** Switch click: on unless it is on now (false removes the entry). */
export function switchValue(current: OptionValue | undefined): boolean {
  return current !== true;
}

/** Drop-down choice; the first entry (empty value) means "default", or bare for bareable options. */
export function selectValue(opt: OptionDef, chosen: string): string {
  if (chosen === '') return opt.bareable ? BARE : '';
  return chosen;
}

/** Text or number field edit; an emptied bareable field falls back to the bare form. */
export function fieldValue(opt: OptionDef, text: string): string {
  if (text === '' && opt.bareable) return BARE;
  return text;
}

/** Bare toggle: from bare back to unset, otherwise to bare. */
export function bareToggleValue(current: OptionValue | undefined): string {
  return current === BARE ? '' : BARE;
}

/** First drop-down entry: "默认", with the default in brackets for non-bareable options that have one. */
export function defaultEntryLabel(opt: OptionDef): string {
  return !opt.bareable && opt.def !== undefined ? `默认 (${opt.def})` : '默认';
}
