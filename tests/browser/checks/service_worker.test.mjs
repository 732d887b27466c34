// In a browser the app installs its service worker, which then serves the app and its deep links
// with the server gone, saying it cannot reach the program in one place only; in the desktop
// window the app removes every worker and cache instead. The splash's loader stands still for
// someone who asked for less motion.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openBrowser, screenshot, startTarget } from '../support/harness.mjs';

async function controlledPage(browser, baseUrl) {
  const page = await browser.context.newPage();
  await page.goto(`${baseUrl}/`);
  await page.waitForFunction(() => navigator.serviceWorker?.controller !== null, null, { timeout: 20_000 });
  return page;
}

test('the service worker serves a deep link with the server gone', { timeout: 60_000 }, async (t) => {
  const target = await startTarget();
  if (!target.scripted) {
    t.skip('needs a server that the check can stop');
    return;
  }
  const browser = await openBrowser();
  try {
    const page = await controlledPage(browser, target.baseUrl);
    const cached = await page.evaluate(async () => {
      const names = await caches.keys();
      const entries = [];
      for (const name of names) for (const request of await (await caches.open(name)).keys()) entries.push(new URL(request.url).pathname);
      return entries.sort();
    });
    assert.ok(cached.includes('/index.html') && cached.includes('/manifest.webmanifest'), `precache: ${cached}`);
    assert.ok(!cached.some((path) => path.startsWith('/fonts/')), `fonts are not precached: ${cached}`);
    await target.stop();

    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addInitScript(() => {
      document.addEventListener('DOMContentLoaded', () => {
        window.__splashLoaderAnimation = getComputedStyle(document.querySelector('.splash-loader'), '::after').animationName;
      });
    });
    const response = await page.goto(`${target.baseUrl}/some/deep/link?utm_source=x`);
    assert.equal(response.status(), 200);
    assert.ok(response.fromServiceWorker(), 'answered by the service worker');
    assert.equal(await page.title(), 'VL Zaderivezu');
    await page.waitForFunction(() => 'vllog' in window, null, { timeout: 10_000 });
    const offline = await page.evaluate(async () => ({
      manifest: await fetch('/manifest.webmanifest').then((r) => r.status, () => 'failed'),
      font: await fetch('/fonts/Fredoka-Bold.woff2').then((r) => r.status, () => 'failed'),
      api: await fetch('/api/devices').then((r) => r.status, () => 'failed'),
    }));
    assert.deepEqual(offline, { manifest: 200, font: 'failed', api: 'failed' });
    assert.equal(await page.evaluate(() => window.__splashLoaderAnimation), 'none', 'the splash loader stands still');
    await page.waitForFunction(() => document.getElementById('splash') === null, null, { timeout: 15_000 });
    await page.getByText('Connecting to backend…').waitFor();
    assert.equal(await page.getByText('Scanning…').count(), 0, 'one message: the header does not say it is scanning');
    await screenshot(page, 'offline-deep-link');
  } finally {
    await browser.close();
    await target.stop();
  }
});

test('the desktop window removes the service worker and caches an earlier visit left', { timeout: 60_000 }, async () => {
  const target = await startTarget();
  const browser = await openBrowser();
  try {
    const page = await controlledPage(browser, target.baseUrl);
    assert.ok((await page.evaluate(() => caches.keys())).length > 0);
    await browser.context.addInitScript(() => {
      window.__VLZ_IPC__ = { invoke: async () => null };
    });
    await page.reload();
    await page.waitForFunction(
      async () => (await navigator.serviceWorker.getRegistrations()).length === 0 && (await caches.keys()).length === 0,
      null,
      { timeout: 10_000, polling: 100 },
    );
  } finally {
    await browser.close();
    await target.stop();
  }
});
