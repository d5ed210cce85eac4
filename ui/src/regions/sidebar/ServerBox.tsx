import { useEffect, useState } from 'preact/hooks';
import { errorText, type Api } from '../../bridge/api';
import type { AdbServer } from '../../bridge/contract';
import type { Flash } from '../../root/toast';
import { asError } from '../../root/toast';

/**
 * The adb servers of other machines ("主机"): added by HOST:PORT, removed with
 * ×. The backend checks the address, keeps the list and follows each
 * server's devices; the list below shows them under their server.
 */
export function ServerBox({ api, flash, onChanged }: { api: Api; flash: Flash; onChanged: () => void }) {
  const [servers, setServers] = useState<AdbServer[]>([]);
  const [addr, setAddr] = useState('');
  useEffect(() => {
    api.adbServers().then(setServers, () => undefined);
  }, [api]);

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
    if (await change(() => api.addAdbServer(text), `已添加主机 ${text}`)) setAddr('');
  };

  return (
    <div class="server-box">
      <div class="side-label">
        <span>主机（其他电脑上的 adb）</span>
      </div>
      <div class="connect-row">
        <input
          value={addr}
          placeholder="主机:端口，如 192.168.1.20:5037"
          aria-label="主机地址"
          onInput={(e) => setAddr(e.currentTarget.value)}
          onKeyDown={(e) => e.key === 'Enter' && !e.isComposing && void add()}
        />
        <button type="button" class="btn" onClick={() => void add()}>
          添加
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
                title="移除主机"
                aria-label={`移除主机 ${s.server}`}
                onClick={() => void change(() => api.removeAdbServer(s.server), `已移除主机 ${s.server}`)}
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
