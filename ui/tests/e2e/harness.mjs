// Serves the built page from ui/dist on 127.0.0.1 with the app's own
// Content-Security-Policy, and drives Debian's Chromium through playwright-core.
// No browser is ever downloaded.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, normalize, extname, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = join(here, '..', '..', 'dist');
export const RESULTS = join(here, '..', '..', 'test-results');
const CHROMIUM = process.env.KX_CHROMIUM ?? '/usr/bin/chromium';

export const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; " +
  "frame-src 'none'; object-src 'none'; base-uri 'none'";

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png' };

function serve() {
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const rel = normalize(path === '/' ? '/index.html' : path).replace(/^([/\\])+/, '');
    const file = join(DIST, rel);
    if (!file.startsWith(DIST) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': CSP,
      'X-Content-Type-Options': 'nosniff',
    });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/**
 * Starts the server and a browser with a fresh profile. `open(query, size)`
 * gives a page at "/?<query>" and records console errors, page errors and
 * CSP violations in `problems`.
 */
export async function startBrowser() {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error('ui/dist is missing: run npm run build first');
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}`;
  const profile = mkdtempSync(join(tmpdir(), 'kx-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
    viewport: { width: 1180, height: 780 },
  });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
  const problems = [];
  async function open(query = 'mock', size = { width: 1180, height: 780 }) {
    const page = await context.newPage();
    await page.setViewportSize(size);
    page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
    page.on('pageerror', (e) => problems.push(String(e)));
    await page.goto(`${base}/?${query}`);
    return page;
  }
  /** A page started with empty local storage (the profile is shared by the tests of a file). */
  async function openFresh(query = 'mock', size) {
    const page = await open(query, size);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.locator('.device-card').first().waitFor();
    return page;
  }
  /**
   * A page whose native half is played by `answers` (command name → value, or
   * { error: text }), installed before the page's own script runs, so every
   * call takes the real transport. Commands not listed answer null. Events go
   * in with `window.__kestrix.events([...])`. Console warnings land in `warnings`.
   */
  async function openNative(answers, size) {
    const page = await b_context().newPage();
    if (size) await page.setViewportSize(size);
    const warnings = [];
    page.on('console', (m) => {
      if (m.type() === 'error') problems.push(m.text());
      if (m.type() === 'warning') warnings.push(m.text());
    });
    page.on('pageerror', (e) => problems.push(String(e)));
    await page.addInitScript((table) => {
      window.webkit = {
        messageHandlers: {
          kestrix: {
            postMessage(text) {
              const { id, cmd } = JSON.parse(text);
              const a = Object.prototype.hasOwnProperty.call(table, cmd) ? table[cmd] : null;
              const failed = a !== null && typeof a === 'object' && !Array.isArray(a) && 'error' in a;
              setTimeout(() => window.__kestrix.settle(id, !failed, failed ? a.error : a), 0);
            },
          },
        },
      };
    }, answers);
    await page.goto(`${base}/`);
    return { page, warnings };
  }
  const b_context = () => context;
  async function close() {
    await context.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
  return { open, openFresh, openNative, close, problems, base };
}

export function screenshotPath(name) {
  mkdirSync(RESULTS, { recursive: true });
  return join(RESULTS, name);
}

/** The notification's text once it shows `text` (waits for it). */
export async function toast(page, text) {
  await page.locator('.toast', { hasText: text }).waitFor({ timeout: 3000 });
}

/** Starts recording every notification text shown, even those replaced at once. */
export async function recordToasts(page) {
  await page.evaluate(() => {
    window.__toasts = [];
    new MutationObserver(() => {
      const t = document.querySelector('.toast')?.textContent;
      if (t && window.__toasts.at(-1) !== t) window.__toasts.push(t);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => page.evaluate(() => window.__toasts);
}

/**
 * Clicks a launch button on a phone that already runs a session, and answers
 * the question that asks first with "仍然启动".
 */
export async function launchAnother(page, button) {
  await button.click();
  const dialog = page.getByRole('alertdialog', { name: '再启动一个会话' });
  await dialog.getByRole('button', { name: '仍然启动' }).click();
}
