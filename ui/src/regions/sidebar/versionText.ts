import { t } from '../../i18n';
const VERSION = /^scrcpy\s+([0-9.]+)/i;

/** The brand bar's short version: "scrcpy 2.0" from scrcpy's own first line, else a cut of it. */
export function versionText(version: string | null | undefined): string {
  if (!version) return t('brand.noScrcpy');
  const m = VERSION.exec(version);
  if (m) return `scrcpy ${m[1]}`;
  // Cut by characters, not UTF-16 units, so a non-BMP character is never split.
  return Array.from(version).slice(0, 24).join('');
}
