import { DropTarget } from './regions/DropTarget';
import { OptionsPanel } from './regions/OptionsPanel';
import { RightPanel } from './regions/RightPanel';
import { Sidebar } from './regions/Sidebar';
import { CloseDialog } from './regions/right/CloseDialog';
import { ConfirmDialog } from './regions/sidebar/ConfirmDialog';
import { Toast } from './regions/Toast';
import { Toolbar } from './regions/options/Toolbar';
import type { Root } from './root/controller';
import { useRootState } from './root/useRoot';

export function App({ root }: { root: Root }) {
  const s = useRootState(root);
  const { ops } = root;
  return (
    <div class="app">
      <Sidebar s={s} ops={ops} />
      <div class="main">
        <Toolbar s={s} ops={ops} />
        <div class="content">
          <OptionsPanel s={s} ops={ops} />
          <RightPanel s={s} ops={ops} />
        </div>
      </div>
      <DropTarget s={s} />
      {s.closing && (
        <CloseDialog
          running={s.sessions.filter((x) => x.running).length}
          background={s.sessions.filter((x) => x.running && x.background).length}
          onAnswer={(answer, remember) => void ops.onCloseAnswer(answer, remember)}
        />
      )}
      {s.question && !s.closing && (
        <ConfirmDialog title={s.question.title} question={s.question.text} confirm={s.question.confirm}
          onAnswer={ops.onAnswer} />
      )}
      <Toast toast={s.toast} onDismiss={ops.onDismissToast} />
    </div>
  );
}
