// The page shell paints its splash in the stored theme, else the system's, before the
// application bundle has run at all.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openBrowser, screenshot, startTarget } from '../support/harness.mjs';

const DARK_SPLASH = 'rgb(26, 28, 32)';
const LIGHT_SPLASH = 'rgb(232, 233, 236)';

const cases = [
  { stored: 'dark', system: 'light', dark: true },
  { stored: null, system: 'dark', dark: true },
  { stored: 'light', system: 'dark', dark: false },
  { stored: null, system: 'light', dark: false },
];

for (const { stored, system, dark } of cases) {
  test(`splash is ${dark ? 'dark' : 'light'} before the bundle runs (stored ${stored}, system ${system})`, async () => {
    const target = await startTarget();
    const browser = await openBrowser({ colorScheme: system });
    try {
      const page = await browser.context.newPage();
      if (stored) {
        await page.goto(`${target.baseUrl}/favicon-32.png`);
        await page.evaluate((theme) => localStorage.setItem('VL_THEME', theme), stored);
      }
      // Hold the application bundle back: what shows now is the shell alone.
      const held = [];
      await page.route(/\/assets\/index-[^/]*\.js$/, (route) => held.push(route));
      await page.goto(`${target.baseUrl}/`, { waitUntil: 'commit' });
      await page.waitForSelector('#splash .splash-wordmark');
      await page.evaluate(() => document.fonts.ready);
      const shell = await page.evaluate(() => ({
        rootIsDark: document.documentElement.classList.contains('dark'),
        background: getComputedStyle(document.getElementById('splash')).backgroundColor,
        bundleRan: 'vllog' in window,
        fonts: [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family),
      }));
      await screenshot(page, `splash-${stored ?? 'unset'}-${system}`);
      assert.equal(shell.bundleRan, false);
      assert.equal(shell.rootIsDark, dark);
      assert.equal(shell.background, dark ? DARK_SPLASH : LIGHT_SPLASH);
      assert.ok(shell.fonts.includes('Fredoka'), `wordmark face loaded (${shell.fonts})`);

      for (const route of held) await route.continue();
      await page.unroute(/\/assets\/index-[^/]*\.js$/);
      await page.waitForFunction(() => 'vllog' in window);
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), dark);
    } finally {
      await browser.close();
      await target.stop();
    }
  });
}
