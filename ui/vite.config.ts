import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

// The page is embedded in the executable and served from memory, so the build
// must be self-contained: no module preload polyfill that injects inline
// script (the Content-Security-Policy forbids inline script). public/ holds
// the one classic script that must run before the first paint.
export default defineConfig({
  plugins: [preact()],
  base: '/',
  publicDir: 'public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
