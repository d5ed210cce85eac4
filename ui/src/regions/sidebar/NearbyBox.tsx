import { useEffect, useState } from 'preact/hooks';
import type { Api } from '../../bridge/api';
import type { MdnsService } from '../../bridge/contract';
import { watchNearby, type NearbyView } from '../../wireless/nearby';
import { t } from '../../i18n';

interface NearbyBoxProps {
  api: Pick<Api, 'mdnsServices'>;
  /** The adb server whose network is searched ('' for this computer's). */
  server: string;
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
          {reachable ? s.address : <span title={t('nearby.noIpv4Tip', { addr: s.address })}>{t('nearby.noIpv4')}</span>}
          <span class={`nearby-kind ${s.kind}`}>{pairing ? t('nearby.pairable') : t('nearby.connectable')}</span>
        </div>
      </div>
      {reachable && (
        <button
          type="button"
          class="btn sm"
          title={pairing ? t('nearby.pairTip') : t('nearby.connectTip')}
          aria-label={`${pairing ? t('connect.pair') : t('connect.connect')} ${s.name} ${s.address}`}
          onClick={() => (pairing ? onPairAt(s.address) : onConnect(s.address))}
        >
          {pairing ? t('connect.pair') : t('connect.connect')}
        </button>
      )}
    </li>
  );
}

function NearbyBody({ view, ...props }: { view: NearbyView } & Pick<NearbyBoxProps, 'onConnect' | 'onPairAt'>) {
  switch (view.status) {
    case 'searching':
      return <p class="nearby-note">{t('nearby.searching')}</p>;
    case 'too-old':
      return <p class="nearby-note warn">{t('nearby.tooOld')}</p>;
    case 'error':
      return <p class="nearby-note warn">{view.text}</p>;
    case 'found':
      if (view.services.length === 0)
        return <p class="nearby-note">{t('nearby.none')}</p>;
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
 * Phones that offer wireless debugging on the network of the chosen adb
 * server's machine, asked from that server every few seconds while the list
 * is open; and the way to pair by QR code. Another server starts the search
 * anew.
 */
export function NearbyBox({ api, server, onConnect, onPairAt, onQrPair }: NearbyBoxProps) {
  const [open, setOpen] = useState(false);
  const [view, setView] = useState<NearbyView>({ status: 'searching' });
  useEffect(() => (open ? watchNearby(() => api.mdnsServices(server), setView) : undefined), [open, api, server]);
  const count = open && view.status === 'found' ? ` (${view.services.length})` : '';
  return (
    <div class="nearby">
      <div class="side-label">
        <button
          type="button"
          class="nearby-toggle"
          aria-expanded={open}
          title={server ? t('nearby.viaTip', { server }) : undefined}
          onClick={() => setOpen(!open)}
        >
          <span class="nearby-caret" aria-hidden="true">
            {open ? '▾' : '▸'}
          </span>
          {t('nearby.title')}
          {count}
        </button>
        <button type="button" onClick={onQrPair} title={t('nearby.qrTip')}>
          {t('nearby.qr')}
        </button>
      </div>
      {open && <NearbyBody view={view} onConnect={onConnect} onPairAt={onPairAt} />}
    </div>
  );
}
