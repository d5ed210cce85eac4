import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { useEscape } from './useEscape';

interface AlertDialogProps {
  /** Names the title and text elements (`${id}-title`, `${id}-text`). */
  id: string;
  /** Classes beside `modal confirm-dialog`. */
  className?: string;
  title: string;
  text: ComponentChildren;
  /** The harmless answer: first in the row, focused at the start, and what Esc gives. */
  cancel: string;
  onCancel: () => void;
  /** Shown between the text and the answers. */
  extra?: ComponentChildren;
  /** The other answers, after the harmless one. */
  children: ComponentChildren;
}

/** The frame of a question the page asks before it goes on. */
export function AlertDialog({ id, className, title, text, cancel, onCancel, extra, children }: AlertDialogProps) {
  const cancelButton = useRef<HTMLButtonElement>(null);
  useEffect(() => cancelButton.current?.focus(), []);
  useEscape(onCancel);
  return (
    <div class="modal-backdrop">
      <div class={`modal confirm-dialog${className ? ` ${className}` : ''}`} role="alertdialog" aria-modal="true"
        aria-labelledby={`${id}-title`} aria-describedby={`${id}-text`}>
        <div class="modal-head">
          <h2 id={`${id}-title`}>{title}</h2>
        </div>
        <p id={`${id}-text`} class="confirm-text">
          {text}
        </p>
        {extra}
        <div class="modal-foot">
          <button type="button" class="btn" ref={cancelButton} onClick={onCancel}>
            {cancel}
          </button>
          {children}
        </div>
      </div>
    </div>
  );
}
