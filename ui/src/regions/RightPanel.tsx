import { CommandPreview } from './right/CommandPreview';
import { LaunchArea } from './right/LaunchArea';
import { LogArea } from './right/LogArea';
import { SessionsArea } from './right/SessionsArea';
import type { Ops, View } from './types';

export function RightPanel({ s, ops }: { s: View; ops: Ops }) {
  return (
    <section class="panel-right">
      <CommandPreview
        scrcpyPath={s.scrcpyPath}
        serial={s.serial}
        server={s.server}
        argv={s.argv}
        route={ops.onRoute}
        flash={ops.flash}
      />
      <LaunchArea s={s} ops={ops} />
      <SessionsArea s={s} ops={ops} />
      <LogArea log={ops.logStore} onClear={ops.onClearLogs} />
    </section>
  );
}
