import type { AdbServer } from '../../bridge/contract';
import { t } from '../../i18n';

interface ServerPickProps {
  servers: readonly AdbServer[];
  /** The server in use ('' for the local one), already checked against `servers`. */
  value: string;
  onPick: (server: string) => void;
}

/**
 * Which adb server connects and pairs: this computer's or a saved one's.
 * Shown only when there is a saved one to choose.
 */
export function ServerPick({ servers, value, onPick }: ServerPickProps) {
  if (servers.length === 0) return null;
  return (
    <label class="server-pick" title={t('connect.viaTip')}>
      <span>{t('connect.via')}</span>
      <select class="ctrl-select" aria-label={t('connect.viaLabel')} value={value} onChange={(e) => onPick(e.currentTarget.value)}>
        <option value="">{t('connect.local')}</option>
        {servers.map((s) => (
          <option key={s.server} value={s.server}>
            {s.server}
          </option>
        ))}
      </select>
    </label>
  );
}
