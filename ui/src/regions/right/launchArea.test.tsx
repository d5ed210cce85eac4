import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LaunchArea } from './LaunchArea';
import type { Ops, View } from '../types';

afterEach(cleanup);

function setup(over: Partial<View> = {}, onQuery: Ops['onQuery'] = vi.fn(async () => 'out')) {
  const s = { serial: 'A', selected: 'A', canLaunch: true, busy: false, multi: [], ...over } as unknown as View;
  const ops = { onQuery, flash: vi.fn(), onLaunch: vi.fn(), onLaunchMulti: vi.fn(), onScreenshot: vi.fn() } as unknown as Ops;
  render(<LaunchArea s={s} ops={ops} />);
  return ops;
}

const queryButtons = () => ['应用', '显示', '摄像头', '尺寸', '编码器'].map((n) => screen.getByRole('button', { name: n }));

describe('launch area', () => {
  it('disables every query while one runs and marks only that one', async () => {
    let finish!: (t: string) => void;
    setup({}, vi.fn(() => new Promise<string>((r) => (finish = r))));
    fireEvent.click(queryButtons()[1]);
    await waitFor(() => expect(queryButtons().every((b) => (b as HTMLButtonElement).disabled)).toBe(true));
    expect(queryButtons().map((b) => b.textContent)).toEqual(['应用', '…', '摄像头', '尺寸', '编码器']);
    finish('a  b\n');
    await waitFor(() => expect(document.querySelector('.query-out')?.textContent).toBe('a  b\n'));
    expect(queryButtons().some((b) => (b as HTMLButtonElement).disabled)).toBe(false);
  });

  it('shows a failed query in the box, not as a notification, and hides an empty answer', async () => {
    const onQuery = vi.fn(() => Promise.reject('未找到 scrcpy'));
    const ops = setup({}, onQuery);
    fireEvent.click(queryButtons()[0]);
    await waitFor(() => expect(document.querySelector('.query-out')?.textContent).toBe('未找到 scrcpy'));
    expect(ops.flash).not.toHaveBeenCalled();
    onQuery.mockImplementationOnce(async () => '' as never);
    fireEvent.click(queryButtons()[0]);
    await waitFor(() => expect(document.querySelector('.query-out')).toBeNull());
  });

  it('titles the output with the listing and the phone, and keeps its columns', async () => {
    const text = ' * 微信                            com.tencent.mm\n';
    setup({ devices: [{ serial: 'A', model: 'Pixel 8' }] } as unknown as Partial<View>, vi.fn(async () => text));
    fireEvent.click(screen.getByRole('button', { name: '尺寸' }));
    await waitFor(() => expect(document.querySelector('.query-head')?.textContent).toBe('摄像头尺寸 · Pixel 8 (A)'));
    const out = document.querySelector('.query-out') as HTMLElement;
    expect([out.tagName, out.textContent]).toEqual(['PRE', text]);
  });

  it('closes the output with Escape', async () => {
    setup();
    fireEvent.click(queryButtons()[0]);
    await waitFor(() => expect(document.querySelector('.query-out')).not.toBeNull());
    fireEvent.keyDown(document, { key: 'Escape' });
    await waitFor(() => expect(document.querySelector('.query-out')).toBeNull());
  });

  it.each([['the cancel button'], ['Escape']])('a listing that hangs can be given up with %s; its late answer is dropped', async (how) => {
    let finish!: (t: string) => void;
    setup({}, vi.fn(() => new Promise<string>((r) => (finish = r))));
    fireEvent.click(queryButtons()[0]);
    await waitFor(() => expect(queryButtons()[0].textContent).toBe('…'));
    if (how === 'Escape') fireEvent.keyDown(document, { key: 'Escape' });
    else fireEvent.click(screen.getByRole('button', { name: '取消查询' }));
    await waitFor(() => expect(queryButtons().some((b) => (b as HTMLButtonElement).disabled)).toBe(false));
    finish('late');
    await Promise.resolve();
    expect(document.querySelector('.query-out')).toBeNull();
  });

  it('disables a listing the found scrcpy lacks, naming the release', () => {
    setup({ target: { version: [2, 7, 0], linux: true, windows: false } } as unknown as Partial<View>);
    const apps = queryButtons()[0] as HTMLButtonElement;
    expect([apps.disabled, apps.title]).toEqual([true, '--list-apps：需要 scrcpy ≥ 3.0']);
    expect(queryButtons().slice(1).every((b) => !(b as HTMLButtonElement).disabled)).toBe(true);
  });

  it.each<[string, Partial<View>, boolean[]]>([
    ['ready', { multi: ['A'] }, [false, false, false]],
    ['busy', { busy: true, multi: ['A'] }, [true, false, true]],
    ['nothing selected', { serial: '', canLaunch: false }, [true, true, true]],
  ])('button states when %s: launch, screenshot, batch', (_, over, disabled) => {
    setup(over);
    const names = [/启动投屏/, /截图/, /批量启动/];
    // Busy buttons stay focusable and say so with aria-disabled.
    const unusable = (b: HTMLElement) => (b as HTMLButtonElement).disabled || b.getAttribute('aria-disabled') === 'true';
    expect(names.map((n) => unusable(screen.getByRole('button', { name: n })))).toEqual(disabled);
  });

  it('shows the spinner while busy and the tick count on batch launch', () => {
    setup({ busy: true, multi: ['A', 'B', 'C'] });
    expect(document.querySelector('.launch-btn .spin')?.textContent).toBe('◌');
    expect(screen.getByRole('button', { name: /批量启动/ }).textContent).toBe('⧉ 批量启动 (3)');
  });
});
