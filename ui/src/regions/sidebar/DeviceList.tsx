import { Fragment } from 'preact';
import type { Device } from '../../bridge/contract';
import { deviceKey } from '../../root/deviceKey';
import type { Ops, View } from '../types';
import { reconnect, toggleWireless, type SidebarDeps } from './actions';
import { DeviceCard } from './DeviceCard';
import { t } from '../../i18n';

export function DeviceList({ s, ops, deps }: { s: View; ops: Ops; deps: SidebarDeps }) {
  // Selection and ticks hold device keys: the same serial on two servers is two devices.
  const toggleTick = (key: string) =>
    ops.onMultiChange(s.multi.includes(key) ? s.multi.filter((x) => x !== key) : [...s.multi, key]);
  return (
    <>
      <div class="side-section head">
        <div class="side-label">
          <span>
            {t('list.devices', { n: s.devices.length })}
            {s.multiMode && s.multi.length > 0 && <span class="picked">{t('list.picked', { n: s.multi.length })}</span>}
          </span>
          {/* Busy, it keeps the keyboard focus (a disabled button would drop it to the page). */}
          <button type="button" aria-disabled={s.busy || undefined} onClick={() => !s.busy && void ops.onRefresh()}>
            {s.busy ? t('list.refreshing') : t('list.refresh')}
          </button>
        </div>
      </div>
      <div class="device-list" role={s.devices.length ? 'list' : undefined} aria-label={t('list.label')}>
        {s.devices.length === 0 ? (
          <div class="empty">
            <div class="empty-icon">🔌</div>
            {t('list.emptyTitle')}
            <br />
            {t('list.emptyHint')}
          </div>
        ) : (
          groupByServer(s.devices).map(({ server, devices }) => (
            <Fragment key={server}>
              {devices !== s.devices && (
                <div class="server-head" role="presentation">
                  {server ? t('list.remoteServer', { server }) : t('list.localServer')}
                </div>
              )}
              {devices.map((d, i) => {
                const key = deviceKey(d);
                return (
                  <DeviceCard
                    key={`${i}:${key}`}
                    device={d}
                    ownModel={s.models[key]}
                    active={key === s.selected}
                    multiMode={s.multiMode}
                    checked={s.multi.includes(key)}
                    onClick={() => (s.multiMode ? toggleTick(key) : ops.onSelect(key))}
                    onWireless={() => void toggleWireless(deps, d)}
                    onReconnect={() => void reconnect(deps, d)}
                  />
                );
              })}
            </Fragment>
          ))
        )}
      </div>
    </>
  );
}

/**
 * The devices by adb server: the local server's first, then each other
 * server's in the order they appear. With the local server alone the one
 * group is the list itself (and the list shows no group heads).
 */
export function groupByServer(devices: Device[]): { server: string; devices: Device[] }[] {
  if (devices.every((d) => !d.server)) return [{ server: '', devices }];
  const groups = new Map<string, Device[]>([['', []]]);
  for (const d of devices) {
    const server = d.server ?? '';
    groups.set(server, [...(groups.get(server) ?? []), d]);
  }
  return [...groups].filter(([, list]) => list.length > 0).map(([server, list]) => ({ server, devices: list }));
}
