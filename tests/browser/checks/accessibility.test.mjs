// An automated accessibility check of the main screens, in both themes, wide and on a phone: the
// device view with its panel, the overview, the interface list, the share dialog, the
// documentation and the full-screen view; on a phone the device view and the "More" menu. axe-core
// is given to the page from here (the application's bundle and its security policy stay as they
// are) and every rule must pass but three. One page load takes every screen of a layout in turn.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget } from '../support/program_target.mjs';
import { NARROW, WIDE, openApp, selectDevice, splashGone, waitForStrips } from '../support/screens.mjs';

const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const RUN_OPTIONS = {
  rules: {
    // The palette (faded captions and labels on the surface colours) and the sizes of the controls
    // (6 px status dots, 24 px buttons, 8 px clip pads) are the design's own choices; this check
    // holds the structure: names, roles, landmarks, focus, ARIA.
    'color-contrast': { enabled: false },
    'target-size': { enabled: false },
    // The page's viewport turns pinch-zoom off on purpose: on a phone it is a mixing surface whose
    // faders must not zoom the page under the finger that drags them.
    'meta-viewport': { enabled: false },
  },
};

/** The violations axe finds on the page as it is now, frames included, one line each. */
async function violations(page) {
  for (const frame of page.frames()) {
    if (!(await frame.evaluate('typeof window.axe === "object"').catch(() => true))) await frame.evaluate(axeSource);
  }
  const found = await page.evaluate((options) => window.axe.run(document, options).then((r) => r.violations), RUN_OPTIONS);
  return found.flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}): ${n.target.join(' ')} — ${n.failureSummary?.split('\n').slice(1, 2).join(' ').trim()}`));
}

/** Checks each screen that `open` brings up, then `close` takes it away again. */
async function checkScreens(page, prefix, screens, found) {
  for (const { name, open, close } of screens) {
    await open();
    for (const line of await violations(page)) found.push(`${prefix} ${name}: ${line}`);
    await close?.();
  }
}

testOnEachTarget('the main screens pass the automated accessibility check in both themes, wide and on a phone', { timeout: 240_000 }, async (target) => {
  const device = await target.addDevice(simulatedDevice());
  await target.addDevice(simulatedDevice());
  const found = [];
  const app = await openApp(target, { viewport: WIDE });
  try {
    const { page } = app;
    await selectDevice(page, device.address);
    await waitForStrips(page);
    await splashGone(page);
    const escape = () => page.keyboard.press('Escape');
    const wideScreens = [
      { name: 'device view', open: async () => undefined },
      { name: 'interface list', open: () => page.locator('.iface-button').click(), close: escape },
      { name: 'share dialog', open: () => page.getByRole('button', { name: 'Scan to open on another device' }).click(), close: escape },
      {
        name: 'documentation',
        open: async () => {
          await page.getByRole('button', { name: 'Help / Documentation' }).click();
          await page.frameLocator('iframe[title="Documentation"]').getByRole('heading', { name: 'Installation & Firmware Update Procedure' }).waitFor();
        },
        close: escape,
      },
      { name: 'full-screen device view', open: () => page.getByRole('button', { name: 'Fullscreen this device' }).click(), close: escape },
      {
        name: 'overview',
        open: async () => {
          await page.locator('.overview-row').click();
          await waitFor(async () => (await page.locator('.overview-tile').count()) === 2, { what: 'two tiles' });
        },
        close: () => selectDevice(page, device.address),
      },
    ];
    await checkScreens(page, 'light wide', wideScreens, found);
    await page.getByRole('button', { name: 'Switch to dark theme' }).click();
    await waitFor(() => page.evaluate(() => document.documentElement.classList.contains('dark')), { what: 'the dark theme' });
    await checkScreens(page, 'dark wide', wideScreens, found);

    await page.setViewportSize(NARROW);
    await waitForStrips(page);
    const more = () => page.getByRole('button', { name: 'More' }).click();
    const phoneScreens = [
      { name: 'device view', open: async () => undefined },
      { name: 'menu', open: more, close: escape },
    ];
    await checkScreens(page, 'dark phone', phoneScreens, found);
    await more();
    await page.getByRole('menuitem', { name: /Theme/ }).click();
    await checkScreens(page, 'light phone', phoneScreens, found);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
  assert.deepEqual(found, [], `accessibility violations:\n${found.join('\n')}`);
});
