import type { DeviceInfo } from '../../bridge/contract';
import { visibleText } from '../../visibleText';

const FIELDS: ReadonlyArray<[string, keyof DeviceInfo]> = [
  ['型号', 'model'],
  ['品牌', 'brand'],
  ['Android', 'android'],
  ['SDK', 'sdk'],
  ['分辨率', 'resolution'],
  ['DPI', 'density'],
  ['电量', 'battery'],
  ['IP', 'ip'],
];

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
          <div class="info-k">设备信息</div>
          <div class="info-v">{note}</div>
        </div>
      </div>
    );
  }
  if (info === null) {
    return (
      <div class="info-grid loading" aria-busy="true">
        <div class="info-item">
          <div class="info-k">设备信息</div>
          <div class="info-v">读取中…</div>
        </div>
      </div>
    );
  }
  return (
    <div class="info-grid">
      {FIELDS.filter(([, key]) => info[key]).map(([label, key]) => (
        <div class="info-item" key={key}>
          <div class="info-k">{label}</div>
          <div class="info-v" title={visibleText(info[key] ?? '')}>
            {visibleText(info[key] ?? '')}
          </div>
        </div>
      ))}
    </div>
  );
}
