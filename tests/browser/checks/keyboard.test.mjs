// What a keyboard user needs: the colour-threshold handle shows its value when it takes focus
// from the keyboard, as it does under the pointer; the share dialog, the documentation and a view
// in full screen keep focus inside while they cover the page, both ways round, Escape closes them
// and focus goes back to the button that opened them; the interface list and the phone's menu
// answer the arrow keys and Escape and close when focus leaves them.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { testOnEachTarget } from '../support/program_target.mjs';
import { NARROW, openApp, openAppOnDevice, splashGone } from '../support/screens.mjs';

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
    // A slider takes the vertical keys too.
    const yellowAt = Number(await yellow.getAttribute('aria-valuenow'));
    await page.keyboard.press('ArrowUp');
    await waitFor(async () => Number(await yellow.getAttribute('aria-valuenow')) === yellowAt + 1, { what: 'ArrowUp to raise the yellow level' });
    await page.keyboard.press('PageDown');
    await waitFor(async () => Number(await yellow.getAttribute('aria-valuenow')) === yellowAt - 5, { what: 'PageDown to lower it by 6 dB' });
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

    const shareButton = page.getByRole('button', { name: 'Scan to open on another device' });
    await shareButton.focus();
    await page.keyboard.press('Enter');
    const share = page.getByRole('dialog', { name: 'Open on another device' });
    await share.waitFor();
    const forwards = await tabAround(page, 5);
    assert.deepEqual(forwards, ['Copy URL', 'Close', 'Copy URL', 'Close', 'Copy URL'], `Tab in the share dialog: ${forwards}`);
    const backwards = await tabAround(page, 3, true);
    assert.deepEqual(backwards, ['Close', 'Copy URL', 'Close'], `Shift+Tab in the share dialog: ${backwards}`);
    await page.keyboard.press('Escape');
    await waitFor(async () => (await share.count()) === 0, { what: 'Escape to close the share dialog' });
    assert.equal(await shareButton.evaluate((button) => button === document.activeElement), true, 'focus back on the share button');

    const helpButton = page.getByRole('button', { name: 'Help / Documentation' });
    await helpButton.focus();
    await page.keyboard.press('Enter');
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
    assert.equal(await helpButton.evaluate((button) => button === document.activeElement), true, 'focus back on the help button');
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

const focusedName = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent);

testOnEachTarget('the full-screen view, the interface list and the phone menu answer the keyboard', { timeout: 150_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  const phone = await openApp(target, { viewport: NARROW });
  try {
    const { page } = app;
    await splashGone(page);
    const fullscreenButton = page.getByRole('button', { name: 'Fullscreen this device' });
    await fullscreenButton.focus();
    await page.keyboard.press('Enter');
    await page.locator('.device-view.is-fullscreen').waitFor();
    assert.equal(await focusedName(page), 'Exit fullscreen (Esc)', 'focus on the exit control');
    // The strips and the exit button, both ways round: nothing behind the view takes focus.
    const behind = () => page.evaluate(() => !document.activeElement?.closest('.device-view.is-fullscreen'));
    for (const key of ['Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Tab', 'Tab', 'Tab', 'Tab']) {
      await page.keyboard.press(key);
      assert.equal(await behind(), false, `${key} stays in the full-screen view (on ${await focusedName(page)})`);
    }
    await page.keyboard.press('Escape');
    await waitFor(async () => (await page.locator('.device-view.is-fullscreen').count()) === 0, { what: 'Escape to leave full screen' });
    assert.equal(await focusedName(page), 'Fullscreen this device', 'focus back on the full-screen button');

    const selector = page.locator('.iface-button');
    await selector.focus();
    await page.keyboard.press('ArrowDown');
    const list = page.getByRole('listbox', { name: 'Network interfaces' });
    await list.waitFor();
    const selected = await list.getByRole('option', { selected: true }).textContent();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), selected, 'the list opens on the active interface');
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'option');
    await page.keyboard.press('Escape');
    await waitFor(async () => (await list.count()) === 0, { what: 'Escape to close the list' });
    assert.equal(await selector.evaluate((button) => button === document.activeElement), true, 'focus back on the interface selector');
    await page.keyboard.press('Enter');
    await list.waitFor();
    await page.keyboard.press('Tab');
    await waitFor(async () => (await list.count()) === 0, { what: 'the list to close as focus leaves it' });

    await splashGone(phone.page);
    const more = phone.page.getByRole('button', { name: 'More' });
    await more.focus();
    await phone.page.keyboard.press('Enter');
    const menu = phone.page.getByRole('menu', { name: 'More' });
    await menu.waitFor();
    await phone.page.keyboard.press('ArrowUp');
    assert.match(await focusedName(phone.page), /^Theme/, 'ArrowUp from the first item goes round to the theme');
    await phone.page.keyboard.press('Escape');
    await waitFor(async () => (await menu.count()) === 0, { what: 'Escape to close the menu' });
    assert.equal(await more.evaluate((button) => button === document.activeElement), true, 'focus back on "More"');
    assert.deepEqual([...app.errors, ...phone.errors], []);
  } finally {
    await app.close();
    await phone.close();
  }
});
