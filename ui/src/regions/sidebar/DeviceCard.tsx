import type { Device } from '../../bridge/contract';
import { isReady, stateLine, stateName } from './deviceState';
import { visibleText } from '../../visibleText';
import { t } from '../../i18n';

interface Props {
  device: Device;
  /** The phone's own model name (ro.product.model) once its facts were read. */
  ownModel?: string;
  active: boolean;
  multiMode: boolean;
  checked: boolean;
  onClick: () => void;
  onWireless: () => void;
  onReconnect: () => void;
}

export function DeviceCard({ device: d, ownModel, active, multiMode, checked, onClick, onWireless, onReconnect }: Props) {
  const ready = isReady(d.state);
  // adb's listing replaces every character of the model but letters and
  // digits ("SM-A536B" becomes SM_A536B); the phone's own name wins once known.
  const name = visibleText(ownModel || d.model || d.device || d.serial);
  const cls = ['device-card', active && 'active', !ready && 'offline', checked && 'checked'].filter(Boolean).join(' ');
  const serial = visibleText(d.serial);
  const label = [name, serial, visibleText(stateName(d.state))].filter(Boolean).join(' ');
  const inner = (fn: () => void) => (e: Event) => {
    e.stopPropagation();
    fn();
  };
  // The card itself is no control: its main part is one button (select, or
  // tick in multi-select mode) beside the card's own buttons, never around
  // them. A click anywhere else on the card does what the main button does.
  return (
    <div class={cls} role="listitem" onClick={onClick}>
      <button
        type="button"
        class="device-main"
        role={multiMode ? 'checkbox' : undefined}
        aria-checked={multiMode ? checked : undefined}
        aria-pressed={multiMode ? undefined : active}
        aria-label={label}
      >
        <span class="device-row">
          {multiMode ? (
            <span class={`checkbox${checked ? ' on' : ''}`} aria-hidden="true">
              {checked ? '✓' : ''}
            </span>
          ) : (
            <span class={`dot ${ready ? 'on' : 'off'}`} aria-hidden="true" />
          )}
          <span class="device-name">{name}</span>
          {d.is_tcpip ? <span class="badge wifi">{t('card.wireless')}</span> : <span class="badge usb">USB</span>}
        </span>
        <span class="device-serial">{serial}</span>
        {!ready && <span class="device-status">{stateLine(d.state)}</span>}
      </button>
      {!multiMode && (
        <div class="device-actions">
          <button
            type="button"
            class="btn sm ghost"
            title={d.is_tcpip ? t('card.disconnectTip') : t('card.wirelessTip')}
            aria-label={`${d.is_tcpip ? t('card.disconnect') : t('card.goWireless')} ${name}`}
            onClick={inner(onWireless)}
          >
            {d.is_tcpip ? t('card.disconnect') : t('card.goWireless')}
          </button>
          {d.is_tcpip && (
            <button type="button" class="btn sm ghost" aria-label={t('card.reconnectLabel', { name })} onClick={inner(onReconnect)}>
              {t('card.reconnect')}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
