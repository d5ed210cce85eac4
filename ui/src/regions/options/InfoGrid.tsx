import type { DeviceInfo } from '../../bridge/contract';
import { visibleText } from '../../visibleText';
import { t, type TextKey } from '../../i18n';

// Names that read the same in every language are given as they are.
const FIELDS: ReadonlyArray<[TextKey | string, keyof DeviceInfo]> = [
  ['info.model', 'model'],
  ['info.brand', 'brand'],
  ['Android', 'android'],
  ['SDK', 'sdk'],
  ['info.resolution', 'resolution'],
  ['DPI', 'density'],
  ['info.battery', 'battery'],
  ['IP', 'ip'],
];

const fieldName = (name: string) => (name.startsWith('info.') ? t(name as TextKey) : name);

/**
 * The facts of the selected device; unknown facts are left out rather than
 * shown empty. Without facts (null) the grid says they are being read, so the
 * facts of the device selected before never stand under the new one's name.
 */
export function InfoGrid({ info, note }: { info: DeviceInfo | null; note?: string }) {
  // The device cannot give facts now (not authorised, no permission), or
  // they could not be read: say so instead of an empty or endless grid.
  if (note) {
    return (
      <div class="info-grid note" role="status">
        <div class="info-item wide">
          <div class="info-k">{t('info.title')}</div>
          <div class="info-v">{note}</div>
        </div>
      </div>
    );
  }
  if (info === null) {
    return (
      <div class="info-grid loading" aria-busy="true">
        <div class="info-item">
          <div class="info-k">{t('info.title')}</div>
          <div class="info-v">{t('info.loading')}</div>
        </div>
      </div>
    );
  }
  return (
    <div class="info-grid">
      {FIELDS.filter(([, key]) => info[key]).map(([label, key]) => (
        <div class="info-item" key={key}>
          <div class="info-k">{fieldName(label)}</div>
          <div class="info-v" title={visibleText(info[key] ?? '')}>
            {visibleText(info[key] ?? '')}
          </div>
        </div>
      ))}
    </div>
  );
}
