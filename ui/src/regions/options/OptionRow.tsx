import type { OptionDef } from '../../options/types';
import { BARE, isEnabled, type OptionValue, type OptionValues } from '../../options/values';
import { OptionControl, type ValueState } from './OptionControl';
import { t } from '../../i18n';
import { optionDesc, optionLabel } from '../../i18n/options';

interface Props {
  opt: OptionDef;
  values: OptionValues;
  onChange: (flag: string, value: OptionValue) => void;
  /** Why the found scrcpy cannot take this option ("需要 scrcpy ≥ 4.0"), or null. */
  block: string | null;
  /** Why scrcpy would refuse the command because of this option (bad value, conflict). */
  problems: readonly string[];
  /** Per enumerated value: why the found scrcpy cannot take it. */
  valueBlocks: ValueState;
}

export function OptionRow({ opt, values, onChange, block, problems, valueBlocks }: Props) {
  const enabled = isEnabled(opt, values) && block === null;
  const value = Object.prototype.hasOwnProperty.call(values, opt.flag) ? values[opt.flag] : undefined;
  const cls = ['arg-row', enabled && 'enabled', block !== null && 'blocked', problems.length > 0 && 'conflict']
    .filter(Boolean)
    .join(' ');
  return (
    <div class={cls} data-flag={opt.flag}>
      <div class="arg-meta">
        <div class="arg-name">
          <span>{optionLabel(opt)}</span>
          <code class="arg-flag">{opt.flag}</code>
          {opt.bareable && enabled && <span class="badge bare">{value === BARE ? t('bare.bare') : t('bare.badgeValue')}</span>}
          {block !== null && <span class="badge needs">{block}</span>}
        </div>
        <div class="arg-desc">{optionDesc(opt)}</div>
        {problems.map((p) => (
          <div class="arg-problem" role="alert" key={p}>
            ⚠ {p}
          </div>
        ))}
      </div>
      <div class="arg-ctrl">
        <OptionControl opt={opt} value={value} onChange={onChange} disabled={block !== null} valueBlocks={valueBlocks} />
      </div>
    </div>
  );
}
