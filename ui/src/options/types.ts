/** One tab of the options panel. */
export interface OptionGroup {
  key: string;
  label: string;
  icon: string;
}

export type OptionType = 'bool' | 'string' | 'number' | 'enum';

/** One scrcpy option. `flag` is also its key in the values map. */
export interface OptionDef {
  flag: string;
  label: string;
  desc: string;
  type: OptionType;
  group: string;
  /** May also be written as a bare flag without a value. */
  bareable?: boolean;
  /** scrcpy's own default, shown in the first drop-down entry only; never emitted. */
  def?: string;
  /** Allowed values of an enum option, in display order. */
  options?: readonly string[];
  /** Hint for string and number fields. */
  placeholder?: string;
  /** Informational only: nothing enforces it. */
  requires?: string;
}

/** A named bundle of option settings, keyed by emitted flag. */
export interface ScenePreset {
  id: string;
  name: string;
  desc: string;
  icon: string;
  args: Readonly<Record<string, boolean | string>>;
}
