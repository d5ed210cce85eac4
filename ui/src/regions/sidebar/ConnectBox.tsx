import { useRef, useState } from 'preact/hooks';
import type { AdbServer } from '../../bridge/contract';
import { loadRecent } from '../../storage';
import { pairingVia, viaServer } from '../../wireless/serverChoice';
import type { View } from '../types';
import { QrPairDialog } from '../wireless/QrPairDialog';
import { ServerPick } from '../wireless/ServerPick';
import {
  BATCH_ACTIONS, cancelBatch, connect, forget, installApk, newBatchJob, openDir, pair, pickScrcpyDir,
  reconnectOffline, restartAdb, runBatch, type SidebarDeps,
} from './actions';
import { ConfirmDialog } from './ConfirmDialog';
import { NearbyBox } from './NearbyBox';
import { ServerBox } from './ServerBox';
import { t } from '../../i18n';
import { deviceKey } from '../../root/deviceKey';

const RECENT_SHOWN = 4;

function BatchBox({ s, deps, onSelectAll }: { s: View; deps: SidebarDeps; onSelectAll: () => void }) {
  const none = s.multi.length === 0;
  // The batches under way, by job name: while any runs, "取消" ends them all.
  const [running, setRunning] = useState<string[]>([]);
  const track = async (work: (job: string) => Promise<void>) => {
    const job = newBatchJob();
    setRunning((r) => [...r, job]);
    try {
      await work(job);
    } finally {
      setRunning((r) => r.filter((j) => j !== job));
    }
  };
  return (
    <div class="batch-box">
      <div class="side-label">
        <span>{t('batch.title', { n: s.multi.length })}</span>
        <button type="button" onClick={onSelectAll}>
          {s.multi.length === s.devices.length ? t('batch.selectNone') : t('batch.selectAll')}
        </button>
      </div>
      <div class="batch-grid">
        <button type="button" class="btn sm" disabled={none} onClick={() => void track((job) => installApk(deps, s.multi, s.devices, job))}>
          {t('batch.installApk')}
        </button>
        {BATCH_ACTIONS.map((a) => (
          <button
            type="button"
            key={a.text}
            class="btn sm"
            disabled={none}
            title={a.title && t(a.title)}
            onClick={() => void track((job) => runBatch(deps, s.multi, a, s.devices, job))}
          >
            {t(a.text)}
          </button>
        ))}
        {running.map((job) => {
          const p = s.batchProgress[job];
          return p ? (
            <span class="batch-progress" role="status" key={job}>
              {t('batch.progress', { done: p.done, total: p.total })}
            </span>
          ) : null;
        })}
        {running.length > 0 && (
          <button
            type="button"
            class="btn sm danger"
            title={t('batch.cancelTip')}
            onClick={() => running.forEach((job) => void cancelBatch(deps, job))}
          >
            {t('batch.cancel', { n: running.length })}
          </button>
        )}
      </div>
    </div>
  );
}

interface FieldRowProps {
  value: string;
  hint: string;
  label: string;
  onValue: (v: string) => void;
  /** The row's button text; its action also runs on Enter in the field. */
  action?: string;
  onGo?: () => void;
}

function FieldRow({ value, hint, label, onValue, action, onGo }: FieldRowProps) {
  return (
    <div class="connect-row">
      <input
        value={value}
        placeholder={hint}
        aria-label={label}
        onInput={(e) => onValue(e.currentTarget.value)}
        // Enter that confirms an input-method composition is not a submit.
        onKeyDown={(e) => e.key === 'Enter' && !e.isComposing && onGo?.()}
      />
      {action && (
        <button type="button" class="btn" onClick={onGo}>
          {action}
        </button>
      )}
    </div>
  );
}

export function ConnectBox({ s, deps, onMultiChange }: { s: View; deps: SidebarDeps; onMultiChange: (l: string[]) => void }) {
  const [addr, setAddr] = useState('');
  const [pairAddr, setPairAddr] = useState('');
  const [code, setCode] = useState('');
  const [mode, setMode] = useState<'connect' | 'pair'>('connect');
  const [recent, setRecent] = useState<string[]>(() => loadRecent());
  const [qrOpen, setQrOpen] = useState(false);
  // The saved remote servers, and the one chosen to connect and pair through
  // (kept while the page lives; a removed one means the local server again).
  const [servers, setServers] = useState<AdbServer[]>([]);
  const [chosen, setChosen] = useState('');
  const server = viaServer(chosen, servers);
  // A removed server is forgotten as the choice too: added again later, it
  // is not chosen behind the user's back.
  const keepServers = (list: AdbServer[]) => {
    setServers(list);
    setChosen((c) => viaServer(c, list));
  };
  // What the installed adb cannot do, said when the pairing form opens.
  const [pairNote, setPairNote] = useState<string | null>(null);
  // The open question of "重启 adb", answered through its dialog.
  const [asking, setAsking] = useState<string | null>(null);
  const answerRef = useRef<(yes: boolean) => void>(() => undefined);
  const confirm = (question: string) =>
    new Promise<boolean>((resolve) => {
      answerRef.current = (yes) => {
        setAsking(null);
        resolve(yes);
      };
      setAsking(question);
    });
  const d: SidebarDeps = { ...deps, setRecent, confirm };

  const switchMode = () => {
    const next = mode === 'connect' ? 'pair' : 'connect';
    setMode(next);
    if (next === 'pair')
      deps.api.adbVersion().then(
        (v) => setPairNote(v.can_pair ? null : t('connect.pairTooOld')),
        () => setPairNote(null),
      );
  };

  const doConnect = (given?: string) => void connect(d, given ?? addr, server);
  const doPair = async () => {
    const next = await pair(d, pairAddr, code, server);
    if (next !== null) {
      setMode('connect');
      setAddr(next);
    }
  };
  const selectAll = () =>
    onMultiChange(s.multi.length === s.devices.length ? [] : s.devices.map(deviceKey));

  return (
    <div class="connect-box">
      {s.multiMode && <BatchBox s={s} deps={d} onSelectAll={selectAll} />}
      <div class="side-label">
        <span>{mode === 'connect' ? t('connect.wirelessConnect') : t('connect.wirelessPair')}</span>
        <button type="button" onClick={switchMode}>
          {mode === 'connect' ? t('connect.pair') : t('connect.connect')}
        </button>
      </div>
      <ServerPick servers={servers} value={server} onPick={setChosen} />
      {mode === 'connect' ? (
        <FieldRow value={addr} hint="192.168.1.10:5555" label={t('connect.addressLabel')} onValue={setAddr} action={t('connect.connect')} onGo={() => doConnect()} />
      ) : (
        <>
          <FieldRow value={pairAddr} hint={t('connect.pairHint')} label={t('connect.pairLabel')} onValue={setPairAddr} />
          <FieldRow value={code} hint={t('connect.codeHint')} label={t('connect.codeLabel')} onValue={setCode} action={t('connect.pair')} onGo={() => void doPair()} />
          {pairNote && <p class="nearby-note warn pair-note">{pairNote}</p>}
        </>
      )}
      {mode === 'connect' && recent.length > 0 && (
        <div class="recent-list">
          {recent.slice(0, RECENT_SHOWN).map((a, i) => (
            <div class="recent-item" key={`${i}:${a}`}>
              <button type="button" class="recent-addr" title={t('connect.recentTip')} onClick={() => doConnect(a)}>
                {a}
              </button>
              <button
                type="button"
                class="recent-del"
                title={t('connect.forgetTip')}
                aria-label={t('connect.forgetLabel', { addr: a })}
                onClick={() => forget(d, a)}
              >
                ×
              </button>
            </div>
          ))}
        </div>
      )}
      <NearbyBox
        api={d.api}
        server={server}
        onConnect={(a) => doConnect(a)}
        onPairAt={(a) => {
          setPairAddr(a);
          setMode('pair');
        }}
        onQrPair={() => setQrOpen(true)}
      />
      {qrOpen && (
        <QrPairDialog
          api={pairingVia(d.api, server)}
          server={server}
          onClose={() => setQrOpen(false)}
          onConnected={(_, text) => {
            d.flash(text);
            void d.onRefresh();
          }}
        />
      )}
      <ServerBox api={d.api} flash={d.flash} onChanged={() => void d.onRefresh()} onList={keepServers} />
      <div class="maint-row">
        <button type="button" class="btn sm ghost" onClick={() => void pickScrcpyDir(d)}>
          {t('connect.dir')}
        </button>
        <button type="button" class="btn sm ghost" onClick={() => void reconnectOffline(d)}>
          {t('connect.reconnectOffline')}
        </button>
        <button type="button" class="btn sm ghost" onClick={() => void restartAdb(d)}>
          {t('connect.restartAdb')}
        </button>
      </div>
      {asking && (
        <ConfirmDialog title={t('connect.restartAdb')} question={asking} confirm={t('connect.restart')} onAnswer={(yes) => answerRef.current(yes)} />
      )}
      {s.paths?.dir && (
        <button type="button" class="dir-line" title={t('connect.openDirTip')} onClick={() => openDir(d)}>
          {s.paths.dir}
        </button>
      )}
    </div>
  );
}
