import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CloseDialog } from './right/CloseDialog';
import { ConfirmDialog } from './sidebar/ConfirmDialog';

afterEach(cleanup);

// Both questions share one frame: the harmless answer has the focus, and Esc gives it.
describe.each([
  {
    dialog: 'the confirm question',
    show: (onAnswer: (...a: unknown[]) => void) =>
      render(<ConfirmDialog title="断开？" question="断开全部设备" confirm="断开" onAnswer={onAnswer} />),
    harmless: '取消',
    cancelled: [false],
    go: '断开',
    gone: [true],
  },
  {
    dialog: 'the close question',
    show: (onAnswer: (...a: unknown[]) => void) => render(<CloseDialog running={2} background={0} onAnswer={onAnswer} />),
    harmless: '取消',
    cancelled: ['cancel', false],
    go: '保持运行并关闭',
    gone: ['keep', false],
  },
])('$dialog', ({ show, harmless, cancelled, go, gone }) => {
  it('starts on the harmless answer, which Esc gives too', () => {
    const onAnswer = vi.fn();
    show(onAnswer);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: harmless }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onAnswer).toHaveBeenLastCalledWith(...cancelled);
    fireEvent.click(screen.getByRole('button', { name: go }));
    expect(onAnswer).toHaveBeenLastCalledWith(...gone);
  });

  it('is an alert dialog named by its title and described by its text', () => {
    show(vi.fn());
    const dialog = screen.getByRole('alertdialog');
    expect(document.getElementById(dialog.getAttribute('aria-labelledby')!)?.tagName).toBe('H2');
    expect(document.getElementById(dialog.getAttribute('aria-describedby')!)?.textContent).not.toBe('');
  });
});

it('the close question remembers the choice only when ticked, never for a cancel', () => {
  const onAnswer = vi.fn();
  render(<CloseDialog running={1} background={1} onAnswer={onAnswer} />);
  fireEvent.click(screen.getByRole('checkbox'));
  fireEvent.click(screen.getByRole('button', { name: '取消' }));
  expect(onAnswer).toHaveBeenLastCalledWith('cancel', false);
  fireEvent.click(screen.getByRole('button', { name: /停止/ }));
  expect(onAnswer).toHaveBeenLastCalledWith('stop', true);
});
