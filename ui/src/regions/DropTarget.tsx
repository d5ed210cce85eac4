import type { Device } from '../bridge/contract';
import { dropTargets, PUSH_FOLDER } from '../root/drop';
import { deviceName } from '../root/outcomes';
import type { View } from './types';
import { t } from '../i18n';

/** The whole window as a drop target, shown while files are dragged over it. */
export function DropTarget({ s }: { s: View }) {
  if (!s.dragOver) return null;
  const targets = dropTargets(s);
  const names = (list: string[], devices: readonly Device[]) =>
    list.length === 1 ? deviceName(list[0], devices) : t('drop.checkedDevices', { n: list.length });
  return (
    <div class="drop-target" role="status">
      <div class="drop-title">{t('drop.title')}</div>
      <div class="drop-detail">{t('drop.detail', { path: PUSH_FOLDER })}</div>
      <div class="drop-detail">
        {targets.length > 0 ? t('drop.target', { name: names(targets, s.devices) }) : t('drop.noTarget')}
      </div>
    </div>
  );
}
