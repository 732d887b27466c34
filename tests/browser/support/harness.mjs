// What every browser check needs: Debian's Chromium driven by playwright-core with a fresh
// profile, and a target to load. By default the target is the stand-in server of this folder
// serving frontend/dist; VLZ_BROWSER_BASE_URL points the checks at a running program instead, and
// the checks that must stop or script the server are then skipped.
import { mkdtemp, mkdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startAppServer } from './app_server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../..');
export const distDir = join(repoRoot, 'frontend', 'dist');
export const artifactsDir = join(repoRoot, 'test-artifacts', 'browser');
export const externalBaseUrl = process.env.VLZ_BROWSER_BASE_URL || null;

const CHROMIUM = process.env.VLZ_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function readFrames(name) {
  const text = await readFile(join(here, '..', 'fixtures', name), 'utf8');
  return text.split('\n').filter((line) => line !== '');
}

/** The stand-in server with the recorded frames, or the external program when one is named. */
export async function startTarget({ events = true } = {}) {
  if (externalBaseUrl) return { baseUrl: externalBaseUrl.replace(/\/+$/, ''), scripted: false, stop: async () => {} };
  const server = await startAppServer({
    distDir,
    greeting: await readFrames('greeting.jsonl'),
    events: events ? await readFrames('events.jsonl') : [],
  });
  return { ...server, scripted: true };
}

/**
 * A browser with a profile of its own; `colorScheme` emulates the system's preference and
 * `deviceScaleFactor` the screen's pixel density. `executablePath` runs another Chromium launcher
 * (one that enters a network namespace first).
 */
export async function openBrowser({
  colorScheme = 'light',
  viewport = { width: 1280, height: 800 },
  deviceScaleFactor = 1,
  executablePath = CHROMIUM,
} = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'vlz-browser-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: CHROMIUM_ARGS,
    colorScheme,
    viewport,
    deviceScaleFactor,
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** Collects the page's client-log lines as { message, data } (the logger's 6th and 7th arguments). */
export function collectClientLog(page) {
  const lines = [];
  page.on('console', async (msg) => {
    // Stamped on arrival, before the round trips that read the arguments.
    const at = Date.now();
    const args = msg.args();
    if (args.length < 6) return;
    const text = await args[0].jsonValue().catch(() => null);
    if (typeof text !== 'string' || !text.startsWith('%c')) return;
    const message = await args[5].jsonValue().catch(() => null);
    const data = args[6] ? await args[6].jsonValue().catch(() => null) : undefined;
    lines.push({ at, message, data });
  });
  return lines;
}

export async function waitFor(condition, { timeout = 10_000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

export async function screenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  await page.screenshot({ path: join(artifactsDir, `${name}.png`) });
}
