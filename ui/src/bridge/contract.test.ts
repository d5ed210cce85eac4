import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PAGE_BACKGROUND, PUSH_FOLDER } from './contract';
import { OPTIONS } from '../options/catalogue';

// Values the backend and the page must hold alike; the contract carries the
// backend's, and the page's own copies must match them.
describe('shared constants', () => {
  it('the window paints the page’s own background in each theme', () => {
    const css = readFileSync(resolve(__dirname, '../styles/tokens.css'), 'utf8');
    const bg = (block: RegExp) => css.match(block)?.[1].match(/--bg:\s*(#[0-9a-f]{6})\s*;/i)?.[1];
    expect(bg(/:root\s*\{([^}]*)\}/)).toBe(PAGE_BACKGROUND.light);
    expect(bg(/:root\[data-theme="dark"\]\s*\{([^}]*)\}/)).toBe(PAGE_BACKGROUND.dark);
  });

  it('scrcpy’s drop folder defaults to the folder the backend pushes to', () => {
    const option = OPTIONS.find((o) => o.flag === '--push-target');
    expect(option?.def).toBe(PUSH_FOLDER);
  });
});
