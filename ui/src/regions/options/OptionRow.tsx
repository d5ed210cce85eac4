import type { OptionDef } from '../../options/types';
import { BARE, isEnabled, type OptionValue, type OptionValues } from '../../options/values';
import { OptionControl } from './OptionControl';

interface Props {
  opt: OptionDef;
  values: OptionValues;
  onChange: (flag: string, value: OptionValue) => void;
}

export function OptionRow({ opt, values, onChange }: Props) {
  const enabled = isEnabled(opt, values);
  const value = Object.prototype.hasOwnProperty.call(values, opt.flag) ? values[opt.flag] : undefined;
  return (
    <div class={`arg-row${enabled ? ' enabled' : ''}`}>
      <div class="arg-meta">
        <div class="arg-name">
          <span>{opt.label}</span>
          <code class="arg-flag">{opt.flag}</code>
          {opt.bareable && enabled && <span class="badge bare">{value === BARE ? '无值' : '带值'}</span>}
        </div>
        <div class="arg-desc">{opt.desc}</div>
      </div>
      <div class="arg-ctrl">
        <OptionControl opt={opt} value={value} onChange={onChange} />
      </div>
    </div>
  );
}
