import { PRESETS } from '../../options/presets';
import { presetDesc, presetName } from '../../i18n/options';

export function PresetGrid({ active, onPreset }: { active: string; onPreset: (id: string) => void }) {
  return (
    <div class="preset-grid">
      {PRESETS.map((p) => (
        <button
          type="button"
          key={p.id}
          class={`preset-card${p.id === active ? ' active' : ''}`}
          aria-pressed={p.id === active}
          title={presetDesc(p)}
          onClick={() => onPreset(p.id)}
        >
          <div class="preset-title">
            <span aria-hidden="true">{p.icon}</span>
            <span>{presetName(p)}</span>
          </div>
          <div class="preset-desc">{presetDesc(p)}</div>
        </button>
      ))}
    </div>
  );
}
