import { cleanup, render, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { InfoGrid } from './regions/options/InfoGrid';
import { LaunchArea } from './regions/right/LaunchArea';
import { LogArea } from './regions/right/LogArea';
import type { Ops, View } from './regions/types';
import { createLogStore } from './root/logStore';
import { visibleText } from './visibleText';

afterEach(cleanup);

describe('visibleText', () => {
  it.each<[string, string, string]>([
    ['a right-to-left override', 'fdp.\u202Eexe', 'fdp.⟨U+202E⟩exe'],
    ['every bidirectional control', '\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069', '⟨U+061C⟩⟨U+200E⟩⟨U+200F⟩⟨U+202A⟩⟨U+202B⟩⟨U+202C⟩⟨U+202D⟩⟨U+2066⟩⟨U+2067⟩⟨U+2068⟩⟨U+2069⟩'],
    ['a colour sequence', '\u001b[31mred\u001b[0m', '␛[31mred␛[0m'],
    ['a carriage return inside a line, a bell, NUL and DEL', 'a\rb\u0007\u0000\u007f', 'a␍b␇␀␡'],
    ['C1 controls', 'x\u0085y\u009b', 'x⟨U+0085⟩y⟨U+009B⟩'],
    ['tabs and line feeds stay', 'a\tb\nc', 'a\tb\nc'],
    ['plain and Chinese text is untouched', '已连接 Pixel 8 – 100%', '已连接 Pixel 8 – 100%'],
  ])('%s', (_, text, shown) => {
    expect(visibleText(text)).toBe(shown);
    // The same answer twice: no state is kept between calls.
    expect(visibleText(text)).toBe(shown);
  });
});

describe('text from devices and tools on screen', () => {
  it('shows a log line with its override visible instead of reversing it', async () => {
    const log = createLogStore();
    render(<LogArea log={log} onClear={() => undefined} />);
    log.push({ session_id: 1, stream: 'stdout', text: 'INFO: file \u202Egnp.exe' });
    await waitFor(() => expect(document.querySelector('.log-line')?.textContent).toBe('#1INFO: file ⟨U+202E⟩gnp.exe'));
  });

  it('shows device facts and a query answer with their controls visible', async () => {
    render(
      <InfoGrid
        info={{
          model: 'Pixel\u202E8', brand: '\u001b[1mG', android: '14', sdk: '34', resolution: null,
          density: null, battery: null, ip: null, abi: null,
        }}
      />,
    );
    const values = [...document.querySelectorAll('.info-v')].map((v) => v.textContent);
    expect(values).toContain('Pixel⟨U+202E⟩8');
    expect(values).toContain('␛[1mG');
    cleanup();

    const s = { serial: 'A', canLaunch: true, busy: false, multi: [] } as unknown as View;
    const ops = {
      onQuery: vi.fn(async () => 'encoder \u202Eabc'), flash: vi.fn(), onLaunch: vi.fn(), onLaunchMulti: vi.fn(),
      onScreenshot: vi.fn(),
    } as unknown as Ops;
    const { getByRole } = render(<LaunchArea s={s} ops={ops} />);
    getByRole('button', { name: '编码器' }).click();
    await waitFor(() => expect(document.querySelector('.query-out')?.textContent).toBe('encoder ⟨U+202E⟩abc'));
  });
});
