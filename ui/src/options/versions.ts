import { t } from '../i18n';
// scrcpy versions as the option data names them ("2.7", "3.3.4") and as
// `scrcpy --version` reports them ("scrcpy 3.3.4 <https://…>").

/** A release number: major, minor, patch (a missing part counts as 0). */
export type Version = readonly [number, number, number];

/** The oldest scrcpy whose option rules the data was checked against. */
export const DATA_FLOOR = '2.7';
/** The scrcpy the catalogue was written for: the newest release the data describes. */
export const CATALOGUE_VERSION = '5.0';

/** "2.7" or "3.3.4" as a version; null for anything else. */
export function parseVersion(text: string): Version | null {
  const m = /^(\d+)\.(\d+)(?:\.(\d+))?$/.exec(text.trim());
  if (!m) return null;
  return [Number(m[1]), Number(m[2]), Number(m[3] ?? 0)];
}

/**
 * The version in scrcpy's first --version line ("scrcpy 3.3.4 <https://…>",
 * "scrcpy v2.7"); null when the line names none, so nothing is held back.
 */
export function versionOfReport(line: string | null | undefined): Version | null {
  if (!line) return null;
  const m = /^\s*scrcpy\s+v?(\d+\.\d+(?:\.\d+)?)\b/i.exec(line);
  return m ? parseVersion(m[1]) : null;
}

export function compareVersions(a: Version, b: Version): number {
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return 0;
}

/** True when `found` is at least `needed` ("2.7"); an unknown found version is taken as new enough. */
export function atLeast(found: Version | null, needed: string | undefined): boolean {
  if (found === null || needed === undefined) return true;
  const need = parseVersion(needed);
  return need === null || compareVersions(found, need) >= 0;
}

/** "3.3.4" → "3.3.4", "3.0.0" → "3.0". */
export function versionText(v: Version): string {
  return v[2] === 0 ? `${v[0]}.${v[1]}` : `${v[0]}.${v[1]}.${v[2]}`;
}

/** The text shown on an option, value or listing the found scrcpy lacks. */
export function needsText(since: string): string {
  return t('version.needs', { version: since });
}
