import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';

// The head script that runs before the first paint, run as the page runs it.
const script = readFileSync(resolve(__dirname, '../public/theme-boot.js'), 'utf8');

function boot(userAgent: string, theme: string | null): HTMLElement {
  const root = document.documentElement;
  root.removeAttribute('data-theme');
  root.removeAttribute('data-fonts');
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
  if (theme === null) localStorage.removeItem('kx.theme');
  else localStorage.setItem('kx.theme', theme);
  new Function(script)();
  return root;
}

const linux = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
const windows =
  'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0';

describe('the head script', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['Linux, dark stored', linux, 'dark', 'dark', 'linux'],
    ['Linux, nothing stored', linux, null, null, 'linux'],
    // Windows keeps the Windows faces first.
    ['Windows, dark stored', windows, 'dark', 'dark', null],
    ['Windows, light stored', windows, 'light', null, null],
  ])('%s', (_, ua, stored, theme, fonts) => {
    const root = boot(ua, stored);
    expect(root.getAttribute('data-theme')).toBe(theme);
    expect(root.getAttribute('data-fonts')).toBe(fonts);
  });
});
