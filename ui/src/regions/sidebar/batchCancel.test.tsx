import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BatchResult } from '../../bridge/contract';
import { ConnectBox } from './ConnectBox';
import type { View } from '../types';
import { dev, fakeApi } from '../../testing/fakeApi';

afterEach(cleanup);

describe('the batch area', () => {
  it('offers a cancel while a batch runs and cancels it under its job', async () => {
    let finish!: (r: BatchResult[]) => void;
    const adbBatch = vi.fn((_s: string[], _a: string[], _job?: string) => new Promise<BatchResult[]>((r) => (finish = r)));
    const cancelBatch = vi.fn(async () => 1);
    const flash = vi.fn();
    const s = { multiMode: true, multi: ['A', 'B'], devices: [dev('A'), dev('B')], batchProgress: {} } as unknown as View;
    const deps = { api: fakeApi({ adbBatch, cancelBatch }), flash, onRefresh: vi.fn(), onPickDir: vi.fn(), setRecent: vi.fn() };
    const { rerender } = render(<ConnectBox s={s} deps={deps} onMultiChange={vi.fn()} />);
    expect(screen.queryByRole('button', { name: /取消/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '回桌面' }));
    const cancel = await screen.findByRole('button', { name: '取消 (1)' });
    const job = adbBatch.mock.calls[0][2];
    expect(typeof job).toBe('string');
    // The backend's progress for this batch shows beside it.
    rerender(<ConnectBox s={{ ...s, batchProgress: { [job!]: { done: 1, total: 2 } } }} deps={deps} onMultiChange={vi.fn()} />);
    expect(screen.getByRole('status').textContent).toBe('进度 1/2');
    fireEvent.click(cancel);
    await waitFor(() => expect(cancelBatch).toHaveBeenCalledWith(job));
    finish([
      { serial: 'A', ok: false, output: '已取消', reason: '已取消' },
      { serial: 'B', ok: false, output: '已取消', reason: '已取消' },
    ]);
    await waitFor(() => expect(screen.queryByRole('button', { name: /取消/ })).toBeNull());
    expect(flash).toHaveBeenCalledWith(expect.stringContaining('已取消'), { error: true });
  });
});

describe('a batch over devices of several adb servers', () => {
  it('sends each serial with its own server, and the plain call when all are local', async () => {
    const adbBatch = vi.fn(async (serials: string[], _args: string[], _job?: string, _servers?: string[]) =>
      serials.map((serial) => ({ serial, ok: true, output: '', reason: '' })),
    );
    const remote = { ...dev('R'), server: '10.0.0.5:5037' };
    const flash = vi.fn();
    const deps = { api: fakeApi({ adbBatch }), flash, onRefresh: vi.fn(), onPickDir: vi.fn(), setRecent: vi.fn() };
    // Ticks are device keys: the remote R is named with its server.
    const s = { multiMode: true, multi: ['A', '10.0.0.5:5037 R'], devices: [dev('A'), remote], batchProgress: {} } as unknown as View;
    const { rerender } = render(<ConnectBox s={s} deps={deps} onMultiChange={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: '回桌面' }));
    await waitFor(() => expect(adbBatch).toHaveBeenCalledTimes(1));
    expect(adbBatch.mock.calls[0][0]).toEqual(['A', 'R']);
    expect(adbBatch.mock.calls[0][3]).toEqual(['', '10.0.0.5:5037']);
    rerender(<ConnectBox s={{ ...s, multi: ['A'] } as View} deps={deps} onMultiChange={vi.fn()} />);
    fireEvent.click(screen.getByRole('button', { name: '回桌面' }));
    await waitFor(() => expect(adbBatch).toHaveBeenCalledTimes(2));
    expect(adbBatch.mock.calls[1]).toHaveLength(3);
  });
});
