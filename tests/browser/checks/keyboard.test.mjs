// What a keyboard user needs: the colour-threshold handle shows its value when it takes focus
// from the keyboard, as it does under the pointer; the share dialog and the documentation keep
// focus inside while they are open, both ways round, and Escape still closes them.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { testOnEachTarget } from '../support/program_target.mjs';
import { openApp, openAppOnDevice, splashGone } from '../support/screens.mjs';

const labelOpacity = (handle) => handle.locator('.vu-colour-handle-label').evaluate((label) => getComputedStyle(label).opacity);

testOnEachTarget('the colour-threshold handle shows its value on keyboard focus', { timeout: 150_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  try {
    const { page } = app;
    await splashGone(page);
    const yellow = page.getByRole('slider', { name: 'Yellow threshold' });
    const red = page.getByRole('slider', { name: 'Red threshold' });
    assert.equal(await labelOpacity(yellow), '0', 'no label before focus');

    // The handle after the last graduation button, reached by Tab.
    await page.getByRole('button', { name: '72 dB' }).focus();
    await page.keyboard.press('Tab');
    assert.equal(await yellow.evaluate((handle) => handle === document.activeElement), true, 'Tab reaches the yellow handle');
    await waitFor(async () => (await labelOpacity(yellow)) === '1', { what: 'the yellow label on keyboard focus' });
    assert.equal(await yellow.locator('.vu-colour-handle-label').textContent(), `${await yellow.getAttribute('aria-valuenow')} dB`);
    assert.equal(await labelOpacity(red), '0', 'the other handle keeps its label hidden');
    await page.keyboard.press('Tab');
    await waitFor(async () => (await labelOpacity(red)) === '1', { what: 'the red label on keyboard focus' });
    await waitFor(async () => (await labelOpacity(yellow)) === '0', { what: 'the yellow label gone with the focus' });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

/** Presses Tab (or Shift+Tab) `times` times; after each, where focus is: in the dialog (and on which control), or out. */
async function tabAround(page, times, backwards = false) {
  const stops = [];
  for (let i = 0; i < times; i++) {
    await page.keyboard.press(backwards ? 'Shift+Tab' : 'Tab');
    stops.push(
      await page.evaluate(() => {
        const active = document.activeElement;
        if (!active?.closest('[role="dialog"]')) return `out: ${active?.outerHTML.slice(0, 60)}`;
        return active.getAttribute('aria-label') ?? active.tagName.toLowerCase();
      }),
    );
  }
  return stops;
}

testOnEachTarget('the share dialog and the documentation keep focus inside while open', { timeout: 150_000 }, async (target) => {
  const app = await openApp(target);
  try {
    const { page } = app;
    await splashGone(page);

    await page.getByRole('button', { name: 'Scan to open on another device' }).click();
    const share = page.getByRole('dialog', { name: 'Open on another device' });
    await share.waitFor();
    const forwards = await tabAround(page, 5);
    assert.deepEqual(forwards, ['Copy URL', 'Close', 'Copy URL', 'Close', 'Copy URL'], `Tab in the share dialog: ${forwards}`);
    const backwards = await tabAround(page, 3, true);
    assert.deepEqual(backwards, ['Close', 'Copy URL', 'Close'], `Shift+Tab in the share dialog: ${backwards}`);
    await page.keyboard.press('Escape');
    await waitFor(async () => (await share.count()) === 0, { what: 'Escape to close the share dialog' });

    await page.getByRole('button', { name: 'Help / Documentation' }).click();
    const help = page.getByRole('dialog', { name: 'Documentation' });
    const frame = page.frameLocator('iframe[title="Documentation"]');
    await frame.getByRole('heading', { name: 'Installation & Firmware Update Procedure' }).waitFor();
    const controlsInFrame = await frame.locator('a[href], button').count();
    const round = await tabAround(page, controlsInFrame + 3);
    assert.deepEqual(round.filter((stop) => stop.startsWith('out')), [], `Tab through the documentation: ${round}`);
    assert.ok(round.includes('iframe'), `Tab enters the framed guide: ${round}`);
    const backAtClose = round.indexOf('Close');
    assert.ok(backAtClose > round.indexOf('iframe'), `Tab comes round to Close after the guide: ${round}`);
    const back = await tabAround(page, 3, true);
    assert.deepEqual(back.filter((stop) => stop.startsWith('out')), [], `Shift+Tab in the documentation: ${back}`);
    await page.keyboard.press('Escape');
    await waitFor(async () => (await help.count()) === 0, { what: 'Escape to close the documentation' });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
