import { BARE, type OptionValue } from './values';
import type { OptionDef } from './types';
import { t } from '../i18n';

// What each kind of control hands to setOptionValue. Kept apart from the
// components so the rules can be checked without rendering anything.

/** Switch click: on unless it is on now (false removes the entry). */
export function switchValue(current: OptionValue | undefined): boolean {
  return current !== true;
}

/**
 * Drop-down choice. The first entry is labelled as scrcpy's default, so it
 * emits nothing (the option is removed), bareable or not; the bare form is
 * the bare toggle's.
 */
export function selectValue(_opt: OptionDef, chosen: string): string {
  return chosen;
}

/** Text or number field edit: an emptied field turns the option off (the bare form is the toggle's). */
export function fieldValue(_opt: OptionDef, text: string): string {
  return text;
}

/** Bare toggle: from bare back to unset, otherwise to bare. */
export function bareToggleValue(current: OptionValue | undefined): string {
  return current === BARE ? '' : BARE;
}

/** First drop-down entry: "默认", with scrcpy's default in brackets when the option has one. */
export function defaultEntryLabel(opt: OptionDef): string {
  return opt.def !== undefined ? t('control.defaultOf', { value: opt.def }) : t('control.default');
}
