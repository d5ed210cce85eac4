import type { Device } from '../../bridge/records';

interface Props {
  device: Device;
  active: boolean;
  multiMode: boolean;
  checked: boolean;
  onClick: () => void;
  onWireless: () => void;
  onReconnect: () => void;
}

const statusText = (state: string) => (state === 'unauthorized' ? '未授权，请查看手机屏幕' : state);

export function DeviceCard({ device: d, active, multiMode, checked, onClick, onWireless, onReconnect }: Props) {
  const ready = d.state === 'device';
  const name = d.model || d.device || d.serial;
  const cls = ['device-card', active && 'active', !ready && 'offline', checked && 'checked'].filter(Boolean).join(' ');
  // The card is one keyboard stop; its inner buttons stay separate stops and
  // stop their clicks so that they never select or tick the card.
  const onKey = (e: KeyboardEvent) => {
    if (e.target === e.currentTarget && (e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      onClick();
    }
  };
  const inner = (fn: () => void) => (e: Event) => {
    e.stopPropagation();
    fn();
  };
  return (
    <div
      class={cls}
      tabIndex={0}
      role={multiMode ? 'checkbox' : 'button'}
      aria-checked={multiMode ? checked : undefined}
      aria-pressed={multiMode ? undefined : active}
      aria-label={`${name} ${d.serial}`}
      onClick={onClick}
      onKeyDown={onKey}
    >
      <div class="device-row">
        {multiMode ? (
          <span class={`checkbox${checked ? ' on' : ''}`} aria-hidden="true">
            {checked ? '✓' : ''}
          </span>
        ) : (
          <span class={`dot ${ready ? 'on' : 'off'}`} aria-hidden="true" />
        )}
        <span class="device-name">{name}</span>
        {d.is_tcpip ? <span class="badge wifi">无线</span> : <span class="badge usb">USB</span>}
      </div>
      <div class="device-serial">{d.serial}</div>
      {!ready && <div class="device-status">{statusText(d.state)}</div>}
      {!multiMode && (
        <div class="device-actions">
          <button
            type="button"
            class="btn sm ghost"
            title={d.is_tcpip ? '断开无线连接' : '开启无线调试（USB 需已连接）'}
            onClick={inner(onWireless)}
            onKeyDown={(e) => e.stopPropagation()}
          >
            {d.is_tcpip ? '断开' : '转无线'}
          </button>
          {d.is_tcpip && (
            <button type="button" class="btn sm ghost" onClick={inner(onReconnect)} onKeyDown={(e) => e.stopPropagation()}>
              重连
            </button>
          )}
        </div>
      )}
    </div>
  );
}
