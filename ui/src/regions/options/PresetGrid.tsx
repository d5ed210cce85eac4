import { PRESETS } from '../../options/presets';

export function PresetGrid({ active, onPreset }: { active: string; onPreset: (id: string) => void }) {
  return (
    <div class="preset-grid">
      {PRESETS.map((p) => (
        <button
          type="button"
          key={p.id}
          class={`preset-card${p.id === active ? ' active' : ''}`}
          aria-pressed={p.id === active}
          title={p.desc}
          onClick={() => onPreset(p.id)}
        >
          <div class="preset-title">
            <span aria-hidden="true">{p.icon}</span>
            <span>{p.name}</span>
          </div>
          <div class="preset-desc">{p.desc}</div>
        </button>
      ))}
    </div>
  );
}
