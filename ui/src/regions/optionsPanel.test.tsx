import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ToolPaths } from '../bridge/contract';
import type { OptionValues } from '../options/values';
import { OptionsPanel } from './OptionsPanel';
import type { Ops, View } from './types';
import { derive, initialState } from '../root/state';

afterEach(cleanup);

const paths = (version: string | null): ToolPaths => ({ dir: '/s', scrcpy: '/s/scrcpy', adb: '/s/adb', version, videos: null });

function show(group: string, values: OptionValues, version: string | null) {
  const state = { ...initialState(values, false), paths: paths(version), activeGroup: group };
  const s = { ...state, ...derive(state) } as unknown as View;
  const ops = { onChange: vi.fn(), onPreset: vi.fn(), onGroup: vi.fn() } as unknown as Ops;
  render(<OptionsPanel s={s} ops={ops} />);
  return { ops, s };
}

const row = (flag: string) => document.querySelector(`.arg-row[data-flag="${flag}"]`) as HTMLElement;

describe('options panel and the found scrcpy', () => {
  it('shows an option newer than the found scrcpy disabled, with the release it needs', () => {
    show('video', { '--min-size-alignment': '8' }, 'scrcpy 3.3.4 <https://github.com/Genymobile/scrcpy>');
    const r = row('--min-size-alignment');
    expect(r.classList.contains('blocked')).toBe(true);
    expect(r.querySelector('.badge.needs')?.textContent).toBe('需要 scrcpy ≥ 4.0');
    expect((screen.getByRole('combobox', { name: '尺寸对齐' }) as HTMLSelectElement).disabled).toBe(true);
    // An option the release has stays usable.
    expect(row('--max-fps').classList.contains('blocked')).toBe(false);
  });

  it('disables enumerated values newer than the found scrcpy, with their release', () => {
    show('video', {}, 'scrcpy 4.0');
    const select = screen.getByRole('combobox', { name: '视频编码' }) as HTMLSelectElement;
    const vp9 = [...select.options].find((o) => o.value === 'vp9')!;
    expect([vp9.disabled, vp9.textContent]).toEqual([true, 'vp9（需要 scrcpy ≥ 4.1）']);
    expect([...select.options].find((o) => o.value === 'h265')?.disabled).toBe(false);
  });

  it('holds nothing back while the version is unknown', () => {
    show('video', {}, null);
    expect(document.querySelectorAll('.arg-row.blocked')).toHaveLength(0);
    expect(document.querySelector('.version-notice')).toBeNull();
  });

  it('says plainly which release Kestrix needs when the found scrcpy is older than the data', () => {
    show('video', {}, 'scrcpy 1.25 <https://github.com/Genymobile/scrcpy>');
    const text = document.querySelector('.version-notice')?.textContent ?? '';
    expect(text).toContain('找到的 scrcpy 是 1.25，Kestrix 需要 scrcpy ≥ 2.7');
    expect(text).toMatch(/缺少的 \d+ 个参数已停用/);
  });

  it('marks both options of a conflicting pair with the reason', () => {
    show('input', { '--prefer-text': true, '--raw-key-events': true }, 'scrcpy 4.1');
    for (const flag of ['--prefer-text', '--raw-key-events']) {
      expect(row(flag).classList.contains('conflict')).toBe(true);
      expect(row(flag).querySelector('.arg-problem')?.textContent).toBe('⚠ --prefer-text 与 --raw-key-events 不能同时使用');
    }
    expect(row('--legacy-paste').classList.contains('conflict')).toBe(false);
  });

  it('marks a bad value on its row', () => {
    show('window', { '--window-x': 'abc' }, null);
    expect(row('--window-x').querySelector('.arg-problem')?.textContent).toBe('⚠ --window-x: 需要整数（-32767 到 32767）');
  });

  it('emptying a field turns its option off, also for a bareable one', () => {
    const { ops } = show('display', { '--new-display': '1920x1080' }, null);
    fireEvent.input(screen.getByRole('textbox', { name: '新建虚拟显示' }), { target: { value: '' } });
    expect(ops.onChange).toHaveBeenLastCalledWith('--new-display', '');
  });
});
