import { OPTIONS } from './catalogue';
import { emittedFlag } from './flags';
import { deriveFacts, RULES } from './rules';
import type { OptionDef } from './types';
import { VALUE_CHECKS } from './valueForms';
import { atLeast, needsText, type Version } from './versions';
import { t } from '../i18n';

/** The scrcpy a command is composed for: its version (null: unknown) and the system it runs on. */
export interface Target {
  version: Version | null;
  linux: boolean;
  windows: boolean;
}

/** A target that holds nothing back: version unknown, a Linux build. */
export const ANY_TARGET: Target = { version: null, linux: true, windows: false };

/** The system the page runs on, from the browser's user agent. */
export function systemOf(userAgent: string): Pick<Target, 'linux' | 'windows'> {
  const windows = /Windows/i.test(userAgent);
  return { windows, linux: !windows && /Linux/i.test(userAgent) && !/Android/i.test(userAgent) };
}

/** Why an option cannot be used with this scrcpy ("需要 scrcpy ≥ 4.0", "仅 Linux"), or null. */
export function optionBlock(opt: OptionDef, target: Target): string | null {
  if (opt.linuxOnly && !target.linux) return t('check.linuxOnly');
  return atLeast(target.version, opt.since) ? null : needsText(opt.since);
}

/** Why an enumerated value cannot be used with this scrcpy, or null. */
export function valueBlock(opt: OptionDef, value: string, target: Target): string | null {
  const since = opt.valueSince?.[value];
  return since !== undefined && !atLeast(target.version, since) ? needsText(since) : null;
}

/** The options the page offers on this system (V4L2 is Linux-only). */
export function shownOptions(target: Pick<Target, 'linux'>): OptionDef[] {
  return OPTIONS.filter((o) => !o.linuxOnly || target.linux);
}

/** Why a value cannot be composed for an option (its form, or an enumerated value it lacks), or null. */
export function valueProblem(opt: OptionDef, text: string): string | null {
  if (opt.type === 'enum') return opt.options?.includes(text) ? null : t('check.notAllowed', { value: text });
  if (opt.type === 'bool') return null;
  if (text === '') return opt.bareable ? null : t('check.empty');
  const check = VALUE_CHECKS[emittedFlag(opt.flag)];
  return check ? check(text) : null;
}

/** One reason a command would be refused; `flags` are the emitted flags of the options concerned. */
export interface Problem {
  flags: string[];
  reason: string;
}

const byEmitted = new Map(OPTIONS.map((o) => [emittedFlag(o.flag), o]));

/** Splits "--flag=value" into flag and value; a bare flag has the value "" (and `bare`). */
function split(element: string): { flag: string; value: string; bare: boolean } {
  const eq = element.indexOf('=');
  return eq < 0
    ? { flag: element, value: '', bare: true }
    : { flag: element.slice(0, eq), value: element.slice(eq + 1), bare: false };
}

/**
 * Everything that would make scrcpy refuse this argument list (the "-s SERIAL"
 * that a launch adds is implied): options unknown to the catalogue or to the
 * target's scrcpy, values scrcpy would not parse, and combinations it refuses.
 * An empty answer means scrcpy's parser takes the list.
 */
export function checkArgv(argv: readonly string[], target: Target): Problem[] {
  const problems: Problem[] = [];
  const args = new Map<string, string>();
  for (const element of argv) {
    const { flag, value, bare } = split(element);
    const opt = byEmitted.get(flag);
    if (!opt) {
      problems.push({ flags: [flag], reason: t('check.unknown', { flag }) });
      continue;
    }
    if (args.has(flag)) problems.push({ flags: [flag], reason: t('check.repeated', { flag }) });
    const blocked = optionBlock(opt, target);
    if (blocked) problems.push({ flags: [flag], reason: `${flag} ${blocked}` });
    if (opt.type === 'bool' && !bare) problems.push({ flags: [flag], reason: t('check.noValue', { flag }) });
    else if (opt.type !== 'bool' && bare && !opt.bareable) problems.push({ flags: [flag], reason: t('check.needsValue', { flag }) });
    else if (!bare) {
      const bad = valueProblem(opt, value);
      if (bad) problems.push({ flags: [flag], reason: `${flag}: ${bad}` });
      else if (opt.type === 'enum') {
        const newer = valueBlock(opt, value, target);
        if (newer) problems.push({ flags: [flag], reason: `${flag}=${value} ${newer}` });
      }
    }
    args.set(flag, value);
  }
  const facts = deriveFacts(args, target.windows);
  for (const rule of RULES) {
    if (!atLeast(target.version, rule.since)) continue;
    if (rule.broken(facts)) problems.push({ flags: rule.marks.filter((m) => args.has(m)), reason: rule.reason() });
  }
  return problems;
}
