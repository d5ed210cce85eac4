import type { Device } from '../bridge/contract';
import { dropTargets, PUSH_FOLDER } from '../root/drop';
import { deviceName } from '../root/outcomes';
import type { View } from './types';

/** The whole window as a drop target, shown while files are dragged over it. */
export function DropTarget({ s }: { s: View }) {
  if (!s.dragOver) return null;
  const targets = dropTargets(s);
  const names = (list: string[], devices: readonly Device[]) =>
    list.length === 1 ? deviceName(list[0], devices) : `${list.length} 台已勾选的设备`;
  return (
    <div class="drop-target" role="status">
      <div class="drop-title">松开鼠标，把文件交给手机</div>
      <div class="drop-detail">APK 将被安装；其他文件和文件夹复制到 {PUSH_FOLDER}</div>
      <div class="drop-detail">
        {targets.length > 0 ? `目标：${names(targets, s.devices)}` : '请先选择设备（多选模式下勾选设备）'}
      </div>
    </div>
  );
}
