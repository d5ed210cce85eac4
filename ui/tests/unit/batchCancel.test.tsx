import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BatchResult } from '../../src/bridge/contract';
import { ConnectBox } from '../../src/regions/sidebar/ConnectBox';
import type { View } from '../../src/regions/types';
import { dev, fakeApi } from './fakeApi';

afterEach(cleanup);

describe('the batch area', () => {
  it('offers a cancel while a batch runs and cancels it under its job', async () => {
    let finish!: (r: BatchResult[]) => void;
    const adbBatch = vi.fn((_s: string[], _a: string[], _job?: string) => new Promise<BatchResult[]>((r) => (finish = r)));
    const cancelBatch = vi.fn(async () => 1);
    const flash = vi.fn();
    const s = { multiMode: true, multi: ['A', 'B'], devices: [dev('A'), dev('B')] } as unknown as View;
    render(
      <ConnectBox
        s={s}
        deps={{ api: fakeApi({ adbBatch, cancelBatch }), flash, onRefresh: vi.fn(), onPickDir: vi.fn(), setRecent: vi.fn() }}
        onMultiChange={vi.fn()}
      />,
    );
    expect(screen.queryByRole('button', { name: /取消/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '回桌面' }));
    const cancel = await screen.findByRole('button', { name: '取消 (1)' });
    const job = adbBatch.mock.calls[0][2];
    expect(typeof job).toBe('string');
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
