import type { OptionDef, OptionGroup, ScenePreset } from '../options/types';
import { enOptions } from './en-options';
import { lang, type Lang } from '.';

/**
 * The option catalogue's texts in a language other than Chinese: a label and
 * a description per option (by flag), a name per group (by key), a name and a
 * description per preset (by id).
 */
export interface OptionTexts {
  groups: Readonly<Record<string, string>>;
  presets: Readonly<Record<string, readonly [name: string, desc: string]>>;
  options: Readonly<Record<string, readonly [label: string, desc: string]>>;
  /** Hints written in words (most hints are values, the same in every language), by flag. */
  placeholders: Readonly<Record<string, string>>;
}

// Chinese is the catalogue's own language; the others are looked up.
const OTHERS: Record<Exclude<Lang, 'zh'>, OptionTexts> = { en: enOptions };

const texts = (l: Lang): OptionTexts | null => (l === 'zh' ? null : OTHERS[l]);

export const optionLabel = (o: OptionDef, l: Lang = lang()) => texts(l)?.options[o.flag]?.[0] ?? o.label;
export const optionDesc = (o: OptionDef, l: Lang = lang()) => texts(l)?.options[o.flag]?.[1] ?? o.desc;
export const optionPlaceholder = (o: OptionDef, l: Lang = lang()) => texts(l)?.placeholders[o.flag] ?? o.placeholder;
export const groupLabel = (g: OptionGroup, l: Lang = lang()) => texts(l)?.groups[g.key] ?? g.label;
export const presetName = (p: ScenePreset, l: Lang = lang()) => texts(l)?.presets[p.id]?.[0] ?? p.name;
export const presetDesc = (p: ScenePreset, l: Lang = lang()) => texts(l)?.presets[p.id]?.[1] ?? p.desc;

export { OTHERS as OPTION_TEXTS };
