import {
  bareToggleValue, defaultEntryLabel, fieldValue, selectValue, switchValue,
} from '../../options/controls';
import type { OptionDef } from '../../options/types';
import { BARE, type OptionValue } from '../../options/values';
import { t } from '../../i18n';
import { optionLabel, optionPlaceholder } from '../../i18n/options';

/** Enumerated values the found scrcpy lacks, with the reason shown beside them. */
export type ValueState = Readonly<Record<string, string>>;

interface Props {
  opt: OptionDef;
  value: OptionValue | undefined;
  onChange: (flag: string, value: OptionValue) => void;
  /** The found scrcpy lacks the option: shown, but cannot be changed. */
  disabled?: boolean;
  valueBlocks?: ValueState;
}

function BareToggle(props: Props) {
  const { opt, value, onChange } = props;
  const bare = value === BARE;
  return (
    <button
      type="button"
      class="btn sm ghost bare-toggle"
      disabled={props.disabled}
      title={bare ? t('bare.tipBare') : t('bare.tipValue')}
      onClick={() => onChange(opt.flag, bareToggleValue(value))}
    >
      {bare ? t('bare.withValue') : t('bare.bare')}
    </button>
  );
}

/** The control of one option row, by option type. */
export function OptionControl(props: Props) {
  const { opt, value, onChange, disabled = false, valueBlocks = {} } = props;
  const text = typeof value === 'string' && value !== BARE ? value : '';
  switch (opt.type) {
    case 'bool':
      return (
        <button
          type="button"
          role="switch"
          aria-checked={value === true}
          aria-label={optionLabel(opt)}
          disabled={disabled}
          class={`switch${value === true ? ' on' : ''}`}
          onClick={() => onChange(opt.flag, switchValue(value))}
        />
      );
    case 'enum':
      return (
        <>
          <select
            class="ctrl-select"
            aria-label={optionLabel(opt)}
            value={value === BARE ? BARE : text}
            disabled={disabled}
            onChange={(e) => onChange(opt.flag, selectValue(opt, e.currentTarget.value))}
          >
            <option value="">{defaultEntryLabel(opt)}</option>
            {value === BARE && (
              <option value={BARE} disabled>
                {t('bare.entry')}
              </option>
            )}
            {opt.options?.map((o) => (
              <option key={o} value={o} disabled={valueBlocks[o] !== undefined}>
                {valueBlocks[o] !== undefined ? t('option.unavailable', { value: o, why: valueBlocks[o] }) : o}
              </option>
            ))}
          </select>
          {opt.bareable && <BareToggle {...props} />}
        </>
      );
    default: {
      const bare = opt.bareable === true && value === BARE;
      const num = opt.type === 'number';
      return (
        <>
          {/* Numbers are held as text: a text field keeps exactly what the user typed. */}
          <input
            type="text"
            inputMode={num ? 'decimal' : undefined}
            class={`ctrl-input${num ? ' num' : ''}`}
            aria-label={optionLabel(opt)}
            value={text}
            placeholder={bare ? t('bare.entry') : optionPlaceholder(opt)}
            disabled={bare || disabled}
            spellcheck={false}
            onInput={(e) => onChange(opt.flag, fieldValue(opt, e.currentTarget.value))}
          />
          {opt.bareable && <BareToggle {...props} />}
        </>
      );
    }
  }
}
