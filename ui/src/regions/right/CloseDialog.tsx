import { useEffect, useRef, useState } from 'preact/hooks';
import type { CloseAnswer } from '../../root/closing';

interface CloseDialogProps {
  running: number;
  background: number;
  onAnswer: (answer: CloseAnswer, remember: boolean) => void;
}

/** Asked when the window closes while sessions run; Esc cancels the close. */
export function CloseDialog({ running, background, onAnswer }: CloseDialogProps) {
  const [remember, setRemember] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);
  // Focus starts on the harmless answer.
  useEffect(() => cancel.current?.focus(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        onAnswer('cancel', false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onAnswer]);
  return (
    <div class="modal-backdrop">
      <div class="modal confirm-dialog close-dialog" role="alertdialog" aria-modal="true"
        aria-labelledby="close-title" aria-describedby="close-text">
        <div class="modal-head">
          <h2 id="close-title">关闭 Kestrix</h2>
        </div>
        <p id="close-text" class="confirm-text">
          {`还有 ${running} 个会话在运行${background > 0 ? `（其中 ${background} 个在后台，没有镜像窗口）` : ''}。` +
            '保持运行的会话下次启动 Kestrix 时仍会列出，可以再停止。'}
        </p>
        <label class="close-remember">
          <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.currentTarget.checked)} />
          不再询问
        </label>
        <div class="modal-foot">
          <button type="button" class="btn" ref={cancel} onClick={() => onAnswer('cancel', false)}>
            取消
          </button>
          <button type="button" class="btn danger" onClick={() => onAnswer('stop', remember)}>
            全部停止并关闭
          </button>
          <button type="button" class="btn primary" onClick={() => onAnswer('keep', remember)}>
            保持运行并关闭
          </button>
        </div>
      </div>
    </div>
  );
}
