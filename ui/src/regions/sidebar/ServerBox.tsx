import { useEffect, useState } from 'preact/hooks';
import { errorText, type Api } from '../../bridge/api';
import type { AdbServer } from '../../bridge/contract';
import type { Flash } from '../../root/toast';
import { asError } from '../../root/toast';
import { t } from '../../i18n';

/**
 * The adb servers of other machines ("主机"): added by HOST:PORT, removed with
 * ×. The backend checks the address, keeps the list and follows each
 * server's devices; the list below shows them under their server.
 */
export function ServerBox({
  api,
  flash,
  onChanged,
  onList,
}: {
  api: Api;
  flash: Flash;
  onChanged: () => void;
  /** The saved servers, whenever the list is read or changed. */
  onList?: (servers: AdbServer[]) => void;
}) {
  const [servers, setServers] = useState<AdbServer[]>([]);
  const [addr, setAddr] = useState('');
  useEffect(() => {
    api.adbServers().then(setServers, () => undefined);
  }, [api]);
  useEffect(() => onList?.(servers), [servers]);

  const change = async (work: () => Promise<AdbServer[]>, done: string) => {
    try {
      setServers(await work());
      flash(done);
      onChanged();
      return true;
    } catch (e) {
      flash(errorText(e), asError);
      return false;
    }
  };
  const add = async () => {
    const text = addr.trim();
    if (!text) return;
    if (await change(() => api.addAdbServer(text), t('servers.added', { server: text }))) setAddr('');
  };

  return (
    <div class="server-box">
      <div class="side-label">
        <span>{t('servers.title')}</span>
      </div>
      <div class="connect-row">
        <input
          value={addr}
          placeholder={t('servers.addressHint')}
          aria-label={t('servers.addressLabel')}
          onInput={(e) => setAddr(e.currentTarget.value)}
          onKeyDown={(e) => e.key === 'Enter' && !e.isComposing && void add()}
        />
        <button type="button" class="btn" onClick={() => void add()}>
          {t('servers.add')}
        </button>
      </div>
      {servers.length > 0 && (
        <div class="recent-list">
          {servers.map((s) => (
            <div class="recent-item" key={s.server}>
              <span class="recent-addr">{s.server}</span>
              <button
                type="button"
                class="recent-del"
                title={t('servers.removeTip')}
                aria-label={t('servers.removeLabel', { server: s.server })}
                onClick={() => void change(() => api.removeAdbServer(s.server), t('servers.removed', { server: s.server }))}
              >
                ×
              </button>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
