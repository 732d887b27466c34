// The help pages: the troubleshooting list shows one issue at a time (an accordion on a phone),
// a theme chosen on a help page is the application's next theme, and inside the documentation
// overlay links to the web leave through the desktop shell, whatever the letter case of their
// address, while links within the guide stay in its frame.
import assert from 'node:assert/strict';
import { openBrowser, screenshot, waitFor } from '../support/harness.mjs';
import { testOnEachTarget } from '../support/program_target.mjs';
import { NARROW, WIDE, openApp, splashGone } from '../support/screens.mjs';

const expandedIssues = (page) =>
  page.locator('.issue-btn').evaluateAll((buttons) => buttons.filter((b) => b.getAttribute('aria-expanded') === 'true').map((b) => b.dataset.id));
const visiblePanels = (page) =>
  page.locator('.issue-panel').evaluateAll((panels) => panels.filter((p) => getComputedStyle(p).display !== 'none').map((p) => p.id));

testOnEachTarget('the troubleshooting list selects one issue at a time', { timeout: 150_000 }, async (target) => {
  const browser = await openBrowser({ viewport: { width: 1280, height: 900 }, executablePath: target.chromium });
  const phone = await openBrowser({ viewport: NARROW, executablePath: target.chromium });
  try {
    const page = await browser.context.newPage();
    await page.goto(`${target.baseUrl}/update-procedure/troubleshooting.html`);
    assert.equal(await page.title(), 'VL-MK8+ · Troubleshooting · VL Zaderivezu');
    assert.equal(await page.locator('.issues-title').textContent(), 'Issues · 9');
    assert.deepEqual(await expandedIssues(page), ['1']);
    assert.deepEqual(await visiblePanels(page), ['panel-1']);
    await page.locator('.issue-btn[data-id="7"]').click();
    assert.deepEqual(await expandedIssues(page), ['7']);
    assert.deepEqual(await visiblePanels(page), ['panel-7']);
    assert.equal(await page.locator('#panel-7 h3').textContent(), 'Unstable connection and Power requirements');
    await screenshot(page, `troubleshooting-wide-${target.kind}`);

    const small = await phone.context.newPage();
    await small.goto(`${target.baseUrl}/update-procedure/troubleshooting.html`);
    await small.locator('.issue-btn[data-id="3"]').click();
    assert.deepEqual(await visiblePanels(small), ['panel-3']);
    const [button, panel] = await Promise.all([
      small.locator('.issue-btn[data-id="3"]').boundingBox(),
      small.locator('#panel-3').boundingBox(),
    ]);
    assert.ok(panel.y >= button.y + button.height - 1 && Math.abs(panel.x - button.x) < 2, 'the panel opens under its button');
    assert.equal(await small.locator('#panel-3 h3').isVisible(), false, 'the accordion hides the heading');
    const header = await small.locator('.site-header').boundingBox();
    const nav = await small.locator('.site-nav').boundingBox();
    assert.ok(nav.y > header.y + 20, 'the header wraps into two rows');
    await screenshot(small, `troubleshooting-phone-${target.kind}`);
  } finally {
    await browser.close();
    await phone.close();
  }
});

testOnEachTarget('a theme chosen on a help page is the application\'s theme', { timeout: 150_000 }, async (target) => {
  const browser = await openBrowser({ colorScheme: 'light', viewport: WIDE, executablePath: target.chromium });
  try {
    const page = await browser.context.newPage();
    await page.goto(`${target.baseUrl}/update-procedure/manual_update.html`);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), false);
    await page.getByRole('button', { name: 'Toggle light/dark theme' }).click();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
    assert.equal(await page.locator('meta[name="theme-color"]').getAttribute('content'), '#1a1c20');
    await page.evaluate(() => localStorage.setItem('vl.help.seen', '1'));
    await page.goto(`${target.baseUrl}/`);
    await page.getByRole('button', { name: 'Switch to light theme' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), true);
  } finally {
    await browser.close();
  }
});

testOnEachTarget('links to the web leave the documentation through the desktop shell', { timeout: 150_000 }, async (target) => {
  const app = await openApp(target, { desktop: true });
  try {
    const { page } = app;
    await splashGone(page);
    await page.getByRole('button', { name: 'Help / Documentation' }).click();
    const frame = page.frameLocator('iframe[title="Documentation"]');
    await frame.getByRole('heading', { name: 'Installation & Firmware Update Procedure' }).waitFor();

    await frame.getByRole('link', { name: 'VL-MK8+ Firmware Update' }).click();
    await waitFor(() => page.frames().some((f) => f.url().endsWith('manual_update.html#mk8-update')), { what: 'the anchor inside the frame' });
    await frame.getByRole('link', { name: 'More Info on the VL-MK8+ →' }).click();
    // A link written with an upper-case scheme and host, as a page may carry it.
    await frame.locator('body').evaluate((body) => {
      const link = body.ownerDocument.createElement('a');
      link.href = 'HTTPS://Example.COM/Support?from=Guide';
      link.textContent = 'shouting link';
      body.prepend(link);
    });
    await frame.getByRole('link', { name: 'shouting link' }).click();
    const calls = await waitFor(async () => {
      const recorded = await page.evaluate(() => window.__ipcCalls);
      return recorded.length >= 2 && recorded;
    }, { what: 'two cmd_open_external calls' });
    assert.deepEqual(calls, [
      { command: 'cmd_open_external', args: { url: 'https://example.com/products/vl-mk8-plus' } },
      { command: 'cmd_open_external', args: { url: 'https://example.com/Support?from=Guide' } },
    ]);
    assert.equal(page.frames().length, 2, 'no other window or frame opened');
    await frame.getByRole('link', { name: 'Troubleshooting' }).click();
    await frame.getByRole('heading', { name: 'Troubleshooting' }).waitFor();
    assert.equal((await page.evaluate(() => window.__ipcCalls)).length, 2, 'links between the help pages stay in the frame');
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
