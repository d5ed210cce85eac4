import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../../bridge/api';
import { atLeast, needsText } from '../../options/versions';
import type { Ops, View } from '../types';
import { visibleText } from '../../visibleText';
import { findDevice } from '../../root/deviceKey';
import { t, type TextKey } from '../../i18n';

/** scrcpy's five listings: button text, what the output is titled (catalogue keys), the flag, the first release that has it. */
export const LISTINGS: ReadonlyArray<{ name: TextKey; title: TextKey; flag: string; since: string }> = [
  { name: 'listing.apps', title: 'listing.appsTitle', flag: '--list-apps', since: '3.0' },
  { name: 'listing.displays', title: 'listing.displaysTitle', flag: '--list-displays', since: '2.0' },
  { name: 'listing.cameras', title: 'listing.camerasTitle', flag: '--list-cameras', since: '2.2' },
  { name: 'listing.sizes', title: 'listing.sizesTitle', flag: '--list-camera-sizes', since: '2.2' },
  { name: 'listing.encoders', title: 'listing.encodersTitle', flag: '--list-encoders', since: '2.0' },
];

interface Output {
  head: string;
  text: string;
}

export function LaunchArea({ s, ops }: { s: View; ops: Ops }) {
  const [pending, setPending] = useState<string | null>(null);
  const [output, setOutput] = useState<Output | null>(null);
  // Each run has its own number: an answer for a cancelled run is dropped.
  const run = useRef(0);
  const version = s.target?.version ?? null;
  const device = findDevice(s.devices ?? [], s.selected ?? null);
  const phone = device?.model ? `${device.model} (${s.serial})` : s.serial;

  const runQuery = async (flag: string) => {
    if (!s.serial) {
      ops.flash(t('launch.selectFirst'));
      return;
    }
    const listing = LISTINGS.find((l) => l.flag === flag);
    const head = `${listing ? t(listing.title) : flag} · ${phone}`;
    const mine = ++run.current;
    setPending(flag);
    let text: string;
    try {
      text = await ops.onQuery(flag);
    } catch (e) {
      text = errorText(e);
    }
    if (run.current !== mine) return;
    setPending(null);
    setOutput(text === '' ? null : { head, text });
  };

  const cancel = () => {
    run.current++;
    setPending(null);
  };

  // Escape closes the listing (and gives up on one that still runs). The
  // handler reads the state of the moment through a ref, so a key pressed
  // right after an answer never acts on the state before it.
  const now = useRef({ pending, output });
  now.current = { pending, output };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      if (now.current.pending !== null) cancel();
      else if (now.current.output !== null) setOutput(null);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  return (
    <>
      <div class="launch-area">
        <button
          type="button"
          class="launch-btn"
          // Busy for a moment, it keeps the keyboard focus: a disabled
          // button would drop it to the page.
          disabled={!s.canLaunch}
          aria-disabled={s.busy || undefined}
          title={s.notReady ?? undefined}
          onClick={() => !s.busy && void ops.onLaunch()}
        >
          {s.busy ? <span class="spin" aria-hidden="true">◌</span> : <span aria-hidden="true">▶</span>}
          <span>{t('launch.start')}</span>
        </button>
        <div class="btn-row">
          <button
            type="button"
            class="btn sm"
            title={s.notReady ?? t('launch.screenshotTip')}
            disabled={!s.serial || !!s.notReady}
            onClick={() => void ops.onScreenshot()}
          >
            {t('launch.screenshot')}
          </button>
          <button
            type="button"
            class="btn sm"
            title={t('launch.sendTip')}
            disabled={!s.serial && s.multi.length === 0}
            onClick={() => void ops.onSendFile()}
          >
            {t('launch.send')}
          </button>
          <button
            type="button"
            class="btn sm"
            title={t('launch.multiTip')}
            disabled={s.multi.length === 0 || s.busy}
            onClick={() => void ops.onLaunchMulti()}
          >
            {t('launch.multi')}
            {s.multi.length > 0 && ` (${s.multi.length})`}
          </button>
        </div>
        <div class="btn-row query-row">
          {LISTINGS.map(({ name, flag, since }) => {
            const lacking = !atLeast(version, since);
            return (
              <button
                type="button"
                key={flag}
                class="btn sm ghost"
                disabled={!s.serial || pending !== null || lacking}
                aria-label={t(name)}
                title={lacking ? t('listing.needs', { flag, needs: needsText(since) }) : flag}
                onClick={() => void runQuery(flag)}
              >
                {pending === flag ? '…' : t(name)}
              </button>
            );
          })}
        </div>
        {pending !== null && (
          <button type="button" class="btn sm ghost wide" onClick={cancel}>
            {t('listing.cancel')}
          </button>
        )}
      </div>
      {output !== null && (
        // "关闭" sits outside the scrolling text, so it shows however long the answer is.
        <div class="cmd-box query-box" role="region" aria-label={output.head}>
          <div class="query-head">{output.head}</div>
          <pre class="cmd-code query-out" tabIndex={0}>
            {visibleText(output.text)}
          </pre>
          <button type="button" class="btn sm ghost wide" onClick={() => setOutput(null)}>
            {t('listing.close')}
          </button>
        </div>
      )}
    </>
  );
}
