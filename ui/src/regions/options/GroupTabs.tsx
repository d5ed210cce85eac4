import { GROUPS } from '../../options/catalogue';
import { groupOptions, groupSetCount, type OptionValues } from '../../options/values';
import { t } from '../../i18n';
import { groupLabel } from '../../i18n/options';

interface Props {
  active: string;
  values: OptionValues;
  linux: boolean;
  onGroup: (key: string) => void;
}

export const tabId = (key: string) => `tab-${key}`;
export const PANEL_ID = 'arg-panel';

/** The group whose tab an arrow, Home or End key leads to from `current`; null for other keys. */
export function tabAfterKey(current: string, key: string): string | null {
  const i = GROUPS.findIndex((g) => g.key === current);
  const last = GROUPS.length - 1;
  const to: Record<string, number> = {
    ArrowRight: i >= last ? 0 : i + 1,
    ArrowDown: i >= last ? 0 : i + 1,
    ArrowLeft: i <= 0 ? last : i - 1,
    ArrowUp: i <= 0 ? last : i - 1,
    Home: 0,
    End: last,
  };
  return key in to ? GROUPS[to[key]].key : null;
}

/**
 * The option group tabs as a tab list: one keyboard stop (the active tab),
 * arrow keys move to the neighbouring tab and show it at once.
 */
export function GroupTabs({ active, values, linux, onGroup }: Props) {
  const onKeyDown = (e: KeyboardEvent) => {
    const next = tabAfterKey(active, e.key);
    if (next === null) return;
    e.preventDefault();
    onGroup(next);
    document.getElementById(tabId(next))?.focus();
  };
  return (
    <div class="tabs" role="tablist" aria-label={t('tabs.label')} onKeyDown={onKeyDown}>
      {GROUPS.map((g) => {
        const set = groupSetCount(g.key, values, linux);
        const selected = g.key === active;
        return (
          <button
            type="button"
            key={g.key}
            id={tabId(g.key)}
            role="tab"
            aria-selected={selected}
            aria-controls={PANEL_ID}
            tabIndex={selected ? 0 : -1}
            class={`tab${selected ? ' active' : ''}`}
            onClick={() => onGroup(g.key)}
          >
            <span aria-hidden="true">{g.icon}</span>
            <span>{groupLabel(g)}</span>
            {set > 0 ? (
              <span class="tab-count">{set}</span>
            ) : (
              <span class="tab-total">{groupOptions(g.key, linux).length}</span>
            )}
          </button>
        );
      })}
    </div>
  );
}
