import { en } from './en';
import { zh, type TextKey } from './zh';

export type { TextKey } from './zh';

/** The page's languages; Chinese is the default. */
export type Lang = 'zh' | 'en';
export const LANGS: readonly Lang[] = ['zh', 'en'];

/** A text whose wording depends on a count: one form per plural category the language uses. */
export interface Plural {
  one: string;
  other: string;
}
export type Text = string | Plural;
export type Catalogue = { readonly [K in TextKey]: Text };

const CATALOGUES: Record<Lang, Catalogue> = { zh, en };
const LOCALES: Record<Lang, string> = { zh: 'zh-CN', en: 'en' };

let current: Lang = 'zh';

/** The language texts are given in now. */
export const lang = (): Lang => current;
export const locale = (l: Lang = current): string => LOCALES[l];

/** Sets the language; the caller re-renders (the root keeps the language in its state). */
export function setLang(l: Lang): void {
  current = l;
}

export const isLang = (v: unknown): v is Lang => v === 'zh' || v === 'en';

export type Params = Readonly<Record<string, string | number>>;

function pick(text: Text, params: Params | undefined, l: Lang): string {
  if (typeof text === 'string') return text;
  const n = Number(params?.n ?? 0);
  return new Intl.PluralRules(LOCALES[l]).select(n) === 'one' ? text.one : text.other;
}

/**
 * The text of `key` in the current language, with `{name}` placeholders
 * filled from `params` as given (a count is not regrouped: "已省略 1234 行"
 * reads as it always did). A count-dependent text picks its plural form by
 * `params.n`.
 */
export function t(key: TextKey, params?: Params, l: Lang = current): string {
  const text = pick(CATALOGUES[l][key], params, l);
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in params ? String(params[name]) : whole));
}

/** The placeholders a text names, for checking both languages agree. */
export function placeholders(text: Text): string[] {
  const all = typeof text === 'string' ? [text] : [text.one, text.other];
  return [...new Set(all.flatMap((s) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1])))].sort();
}

export { CATALOGUES };
