import { Fragment } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { commandText, previewWords } from './preview';
import { nativeQuoting, type EnvVar } from '../../bridge/commandText';
import type { SessionRoute } from '../../bridge/contract';
import { t } from '../../i18n';

interface Props {
  scrcpyPath: string | null;
  serial: string;
  /** The device's adb server; '' for the local one. */
  server: string;
  argv: string[];
  /** The backend's route to a phone of a remote server (see session_route). */
  route: (server: string, argv: string[]) => Promise<SessionRoute>;
  flash: (t: string) => void;
}

/**
 * The backend's route for the device's server, read again when the server or
 * the arguments change (the user's own --tunnel-host replaces the route's);
 * null for the local server, and while or when it cannot be made (a launch
 * then says why).
 */
function useRoute(server: string, argv: string[], route: Props['route']): SessionRoute | null {
  const [found, setFound] = useState<SessionRoute | null>(null);
  const argvKey = JSON.stringify(argv);
  useEffect(() => {
    setFound(null);
    if (!server) return;
    let current = true;
    route(server, argv).then(
      (r) => current && setFound(r),
      () => undefined,
    );
    return () => {
      current = false;
    };
    // argv is compared by its text: a new array of the same words asks nothing.
  }, [server, argvKey, route]);
  return found;
}

export function CommandPreview({ scrcpyPath, serial, server, argv, route, flash }: Props) {
  const found = useRoute(server, argv, route);
  const env: EnvVar[] = found ? found.env.map((v) => [v.name, v.value] as const) : [];
  const words = previewWords(scrcpyPath, serial, found ? [...found.args, ...argv] : argv, nativeQuoting(), env);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(commandText(words));
      flash(t('cmd.copied'));
    } catch {
      flash(t('cmd.copyFailed'));
    }
  };
  return (
    <>
      <div class="cmd-head">
        <h2>{t('cmd.title')}</h2>
        <button type="button" class="btn sm ghost" onClick={() => void copy()}>
          {t('cmd.copy')}
        </button>
      </div>
      <div class="cmd-box">
        <code class="cmd-code">
          {/* Each word is kept whole on its line (a flag like "-s" never splits);
              only a word wider than the whole box breaks inside. */}
          {words.map((w, i) => (
            <Fragment key={i}>
              {i > 0 && ' '}
              <span class="word">
                {w.map((p, j) => (
                  <span key={j} class={p.kind}>
                    {p.text}
                  </span>
                ))}
              </span>
            </Fragment>
          ))}
        </code>
      </div>
    </>
  );
}
