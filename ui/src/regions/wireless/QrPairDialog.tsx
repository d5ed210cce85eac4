import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../../bridge/api';
import { newCredentials, pairingQrText } from '../../wireless/credentials';
import {
  PAIRING_TIMEOUT_MS, runQrPairing, type Outcome, type PairingApi, type PairingOptions, type Stage,
} from '../../wireless/qrPairing';
import { t, type TextKey } from '../../i18n';
import { useEscape } from '../useEscape';

const STEPS: { stage: Stage; text: TextKey }[] = [
  { stage: 'waiting', text: 'qr.waiting' },
  { stage: 'pairing', text: 'qr.pairing' },
  { stage: 'connecting', text: 'qr.connecting' },
];

type StepState = 'todo' | 'active' | 'done' | 'failed';

function stepState(step: Stage, current: Stage, outcome: Outcome | null): StepState {
  const at = STEPS.findIndex((s) => s.stage === step);
  const now = STEPS.findIndex((s) => s.stage === current);
  if (outcome?.kind === 'connected') return 'done';
  if (at < now) return 'done';
  if (at > now) return 'todo';
  return outcome === null ? 'active' : outcome.kind === 'cancelled' ? 'todo' : 'failed';
}

const MARKS: Record<StepState, string> = { todo: '○', active: '◌', done: '✓', failed: '✗' };

interface QrPairDialogProps {
  api: PairingApi;
  onClose: () => void;
  /** After the phone is connected. */
  onConnected: (address: string, text: string) => void;
  /** The remote adb server `api` goes through, named to the user; absent or '' for this computer's. */
  server?: string;
  /** Lets tests shorten the two minutes. */
  timeoutMs?: number;
  options?: Omit<PairingOptions, 'signal' | 'onStage' | 'timeoutMs'>;
}

/**
 * "扫码配对": a QR code with a fresh name and password, and the three steps of
 * the pairing as they happen. A new attempt (重试) makes new credentials; the
 * old ones are forgotten with the attempt.
 */
export function QrPairDialog({ api, onClose, onConnected, server, timeoutMs = PAIRING_TIMEOUT_MS, options }: QrPairDialogProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const [attempt, setAttempt] = useState(0);
  const [stage, setStage] = useState<Stage>('waiting');
  // The address each step works on, as it becomes known.
  const [addresses, setAddresses] = useState<Partial<Record<Stage, string>>>({});
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [left, setLeft] = useState(Math.ceil(timeoutMs / 1000));
  const [drawError, setDrawError] = useState('');

  useEffect(() => {
    const credentials = newCredentials();
    const abort = new AbortController();
    const started = Date.now();
    setStage('waiting');
    setAddresses({});
    setOutcome(null);
    setDrawError('');
    setLeft(Math.ceil(timeoutMs / 1000));
    const target = canvas.current;
    const draw = (target: HTMLCanvasElement) =>
      // The QR library comes with the first code drawn, not with the page's start.
      import('qrcode')
        .then(({ toCanvas }) =>
          // A retry started while the library loaded draws its own code; this one is spent.
          abort.signal.aborted
            ? undefined
            : toCanvas(target, pairingQrText(credentials), {
                errorCorrectionLevel: 'M',
                margin: 2,
                width: 184,
                color: { dark: '#000000', light: '#ffffff' },
              }),
        )
        .catch((e: unknown) => setDrawError(t('qr.drawFailed', { error: String(e) })));
    let ticker: ReturnType<typeof setInterval> | undefined;
    const pairing = async (): Promise<Outcome> => {
      // An adb that cannot pair is said before a code is drawn that no
      // phone could use.
      if (api.adbVersion) {
        try {
          if (!(await api.adbVersion()).can_pair) return { kind: 'failed', stage: 'waiting', text: t('qr.tooOld') };
        } catch (e) {
          return { kind: 'failed', stage: 'waiting', text: t('qr.adbVersionFailed', { error: errorText(e) }) };
        }
      }
      if (abort.signal.aborted) return { kind: 'cancelled' };
      if (target) void draw(target);
      ticker = setInterval(
        () => setLeft(Math.max(0, Math.ceil((timeoutMs - (Date.now() - started)) / 1000))),
        1000,
      );
      return runQrPairing(api, credentials, {
        ...options,
        timeoutMs,
        signal: abort.signal,
        onStage: (next, at) => {
          setStage(next);
          if (at) setAddresses((known) => ({ ...known, [next]: at }));
        },
      });
    };
    void pairing().then((result) => {
      clearInterval(ticker);
      if (abort.signal.aborted) return;
      setOutcome(result);
      if (result.kind === 'connected') onConnected(result.address, result.text);
    });
    return () => {
      clearInterval(ticker);
      abort.abort();
    };
  }, [attempt]);

  // Keyboard users land in the dialog, not behind it.
  useEffect(() => dialog.current?.focus(), []);

  useEscape(onClose);

  const running = outcome === null;
  const minutes = Math.floor(left / 60);
  const seconds = String(left % 60).padStart(2, '0');
  return (
    <div class="modal-backdrop">
      <div class="modal qr-dialog" role="dialog" aria-modal="true" aria-labelledby="qr-title" tabIndex={-1} ref={dialog}>
        <div class="modal-head">
          <h2 id="qr-title">{t('qr.title')}</h2>
          <button type="button" class="icon-btn" aria-label={t('qr.close')} title={t('qr.closeTip')} onClick={onClose}>
            ×
          </button>
        </div>
        <div class="qr-body">
          <div class={`qr-code${running ? '' : ' spent'}`}>
            <canvas ref={canvas} aria-label={t('qr.image')} role="img" />
          </div>
          <div class="qr-side">
            <p class="qr-hint">
              {t('qr.hintBefore')}
              <b>{t('qr.hintPath')}</b>
              {t('qr.hintAfter')}
            </p>
            {server && <p class="qr-via">{t('qr.via', { server })}</p>}
            <ol class="qr-steps">
              {STEPS.map((s) => {
                const state = stepState(s.stage, stage, outcome);
                return (
                  <li key={s.stage} class={`qr-step ${state}`}>
                    <span class="qr-mark" aria-hidden="true">
                      {MARKS[state]}
                    </span>
                    {t(s.text)}
                    {addresses[s.stage] && state !== 'todo' && <code class="qr-addr">{addresses[s.stage]}</code>}
                  </li>
                );
              })}
            </ol>
            {running && (
              <p class="qr-left" aria-live="off">
                {t('qr.left', { time: `${minutes}:${seconds}` })}
              </p>
            )}
          </div>
        </div>
        {drawError && <p class="qr-result failed">{drawError}</p>}
        {outcome && outcome.kind !== 'cancelled' && (
          <p class={`qr-result ${outcome.kind}`} role={outcome.kind === 'connected' ? 'status' : 'alert'}>
            {outcome.kind === 'connected' ? t('qr.paired', { text: outcome.text }) : outcome.text}
          </p>
        )}
        <div class="modal-foot">
          {running ? (
            <button type="button" class="btn" onClick={onClose}>
              {t('qr.cancel')}
            </button>
          ) : (
            <>
              {outcome?.kind !== 'connected' && (
                <button type="button" class="btn" onClick={() => setAttempt(attempt + 1)}>
                  {t('qr.retry')}
                </button>
              )}
              <button type="button" class="btn primary" onClick={onClose}>
                {t('qr.close')}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
