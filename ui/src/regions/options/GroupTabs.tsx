import { GROUPS } from '../../options/catalogue';
import { groupOptions, groupSetCount, type OptionValues } from '../../options/values';

interface Props {
  active: string;
  values: OptionValues;
  onGroup: (key: string) => void;
}

export function GroupTabs({ active, values, onGroup }: Props) {
  return (
    <div class="tabs" role="tablist">
      {GROUPS.map((g) => {
        const set = groupSetCount(g.key, values);
        return (
          <button
            type="button"
            key={g.key}
            role="tab"
            aria-selected={g.key === active}
            class={`tab${g.key === active ? ' active' : ''}`}
            onClick={() => onGroup(g.key)}
          >
            <span aria-hidden="true">{g.icon}</span>
            <span>{g.label}</span>
            {set > 0 ? (
              <span class="tab-count">{set}</span>
            ) : (
              <span class="tab-total">{groupOptions(g.key).length}</span>
            )}
          </button>
        );
      })}
    </div>
  );
}
