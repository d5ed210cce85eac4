import { optionBlock, shownOptions, valueBlock, type Problem, type Target } from '../options/check';
import { emittedFlag } from '../options/flags';
import { PRESETS } from '../options/presets';
import type { OptionDef } from '../options/types';
import { groupOptions } from '../options/values';
import { atLeast, DATA_FLOOR, versionText } from '../options/versions';
import { toolFile } from '../platform';
import { GroupTabs, PANEL_ID, tabId } from './options/GroupTabs';
import { InfoGrid } from './options/InfoGrid';
import { OptionRow } from './options/OptionRow';
import { PresetGrid } from './options/PresetGrid';
import type { Ops, View } from './types';
import { t } from '../i18n';

function SectionHead({ title, count }: { title: string; count: number }) {
  return (
    <div class="section-head">
      <h2>{title}</h2>
      <span class="count">{count}</span>
    </div>
  );
}

/**
 * A found scrcpy older than the oldest release the option data was checked
 * against: says which release Kestrix needs, and how many options it lacks.
 */
function VersionNotice({ target }: { target: Target }) {
  if (target.version === null || atLeast(target.version, DATA_FLOOR)) return null;
  const lacking = shownOptions(target).filter((o) => optionBlock(o, target) !== null).length;
  return (
    <div class="notice warn version-notice" role="note">
      <span class="notice-sign" aria-hidden="true">⚠</span>
      <span>
        {t('panel.versionOld', { found: versionText(target.version), floor: DATA_FLOOR, n: lacking })}
      </span>
    </div>
  );
}

/** Per row: the reasons scrcpy would refuse the command that name this option. */
function problemsOf(opt: OptionDef, problems: readonly Problem[]): string[] {
  const flag = emittedFlag(opt.flag);
  return [...new Set(problems.filter((p) => p.flags.includes(flag)).map((p) => p.reason))];
}

function valueBlocksOf(opt: OptionDef, target: Target): Record<string, string> {
  const out: Record<string, string> = {};
  for (const v of opt.options ?? []) {
    const why = valueBlock(opt, v, target);
    if (why) out[v] = why;
  }
  return out;
}

export function OptionsPanel({ s, ops }: { s: View; ops: Ops }) {
  const rows = groupOptions(s.activeGroup, s.target.linux);
  const scrcpy = toolFile('scrcpy');
  return (
    <section class="panel">
      {!s.paths?.dir && (
        <div class="notice warn" role="note">
          <span class="notice-sign" aria-hidden="true">⚠</span>
          <span>
            {t('panel.noScrcpy', { file: scrcpy })}
            {scrcpy.endsWith('.exe') ? t('panel.noScrcpyWindows') : t('panel.noScrcpyLinux')}
            {t('panel.shouldHoldBefore')}
            <code>{scrcpy}</code>
            {t('panel.shouldHoldAfter')}
            {s.paths?.adb && t('panel.adbStillWorks')}
          </span>
        </div>
      )}
      <VersionNotice target={s.target} />
      {s.infoNote ? (
        <InfoGrid info={null} note={s.infoNote} />
      ) : s.infoLoading ? (
        <InfoGrid info={null} />
      ) : (
        s.selectedInfo && <InfoGrid info={s.selectedInfo} />
      )}
      <SectionHead title={t('panel.presets')} count={PRESETS.length} />
      <PresetGrid active={s.activePreset} onPreset={ops.onPreset} />
      <SectionHead title={t('panel.options')} count={shownOptions(s.target).length} />
      <GroupTabs active={s.activeGroup} values={s.values} linux={s.target.linux} onGroup={ops.onGroup} />
      <div class="arg-list" id={PANEL_ID} role="tabpanel" aria-labelledby={tabId(s.activeGroup)}>
        {rows.length === 0 ? (
          <div class="empty">{t('panel.emptyGroup')}</div>
        ) : (
          rows.map((o) => (
            <OptionRow
              key={o.flag}
              opt={o}
              values={s.values}
              onChange={ops.onChange}
              block={optionBlock(o, s.target)}
              problems={problemsOf(o, s.problems)}
              valueBlocks={valueBlocksOf(o, s.target)}
            />
          ))
        )}
      </div>
    </section>
  );
}
