import { useEffect, useState } from 'preact/hooks';
import type { Api } from '../../bridge/api';
import type { MdnsService } from '../../bridge/contract';
import { TOO_OLD_TEXT, watchNearby, type NearbyView } from '../../wireless/nearby';

interface NearbyBoxProps {
  api: Pick<Api, 'mdnsServices'>;
  onConnect: (address: string) => void;
  onPairAt: (address: string) => void;
  onQrPair: () => void;
}

/**
 * A phone with only an IPv6 address: the newest adb prints its address
 * without a host (":37011"), which nothing can connect to.
 */
export const hasHost = (address: string) => !address.startsWith(':');

function NearbyItem({ s, onConnect, onPairAt }: { s: MdnsService } & Pick<NearbyBoxProps, 'onConnect' | 'onPairAt'>) {
  const pairing = s.kind === 'pairing';
  const reachable = hasHost(s.address);
  return (
    <li class="nearby-item">
      <div class="nearby-text">
        <div class="nearby-name" title={s.name}>
          {s.name}
        </div>
        <div class="nearby-addr">
          {reachable ? s.address : <span title={`adb 给出的地址：${s.address}`}>无 IPv4 地址</span>}
          <span class={`nearby-kind ${s.kind}`}>{pairing ? '可配对' : '可连接'}</span>
        </div>
      </div>
      {reachable && (
        <button
          type="button"
          class="btn sm"
          title={pairing ? '填入配对地址，再输入手机上的配对码' : '连接这台设备'}
          aria-label={`${pairing ? '配对' : '连接'} ${s.name} ${s.address}`}
          onClick={() => (pairing ? onPairAt(s.address) : onConnect(s.address))}
        >
          {pairing ? '配对' : '连接'}
        </button>
      )}
    </li>
  );
}

function NearbyBody({ view, ...props }: { view: NearbyView } & Pick<NearbyBoxProps, 'onConnect' | 'onPairAt'>) {
  switch (view.status) {
    case 'searching':
      return <p class="nearby-note">正在查找…</p>;
    case 'too-old':
      return <p class="nearby-note warn">{TOO_OLD_TEXT}</p>;
    case 'error':
      return <p class="nearby-note warn">{view.text}</p>;
    case 'found':
      if (view.services.length === 0)
        return <p class="nearby-note">暂未发现。手机需与电脑在同一网络，并在开发者选项中打开“无线调试”。</p>;
      return (
        <ul class="nearby-list">
          {view.services.map((s) => (
            <NearbyItem key={`${s.service} ${s.name} ${s.address}`} s={s} {...props} />
          ))}
        </ul>
      );
  }
}

/**
 * Phones on the local network that offer wireless debugging, asked from adb
 * every few seconds while the list is open; and the way to pair by QR code.
 */
export function NearbyBox({ api, onConnect, onPairAt, onQrPair }: NearbyBoxProps) {
  const [open, setOpen] = useState(false);
  const [view, setView] = useState<NearbyView>({ status: 'searching' });
  useEffect(() => (open ? watchNearby(() => api.mdnsServices(), setView) : undefined), [open, api]);
  const count = open && view.status === 'found' ? ` (${view.services.length})` : '';
  return (
    <div class="nearby">
      <div class="side-label">
        <button type="button" class="nearby-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          <span class="nearby-caret" aria-hidden="true">
            {open ? '▾' : '▸'}
          </span>
          附近的设备{count}
        </button>
        <button type="button" onClick={onQrPair} title="用手机扫描二维码完成无线配对">
          扫码配对
        </button>
      </div>
      {open && <NearbyBody view={view} onConnect={onConnect} onPairAt={onPairAt} />}
    </div>
  );
}
