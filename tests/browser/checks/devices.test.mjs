// A device that comes online appears in the list and as eight strips; one that goes silent is
// marked "⚠ Not broadcasting" at once and gets the notice 3 s later; streaming again clears both.
// The scanning bars stand still for someone who asked for less motion.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget } from '../support/program_target.mjs';
import { openApp, selectDevice, waitForStrips } from '../support/screens.mjs';

/**
 * The page's clock when an element of `selector` holding `text` is first in the document, seen by a
 * mutation observer as the page puts it there: on a busy machine the next frame, and the automation
 * channel, can show it late.
 */
function pageTimeWhenShown(page, selector, text) {
  const time = page.evaluate(
    ([within, holding]) =>
      new Promise((resolve) => {
        const shown = () => [...document.querySelectorAll(within)].some((e) => e.textContent.includes(holding));
        const watch = new MutationObserver(() => {
          if (!shown()) return;
          watch.disconnect();
          resolve(performance.now());
        });
        watch.observe(document.body, { childList: true, subtree: true, characterData: true });
      }),
    [selector, text],
  );
  // Awaited by the check; a failure before then closes the page under it.
  time.catch(() => undefined);
  return time;
}

testOnEachTarget('a device comes online, goes silent and comes back', { timeout: 150_000 }, async (target) => {
  const app = await openApp(target);
  const local = await openApp(target, { loopback: true });
  try {
    const { page } = app;
    await page.getByText('Scanning for devices…').waitFor();
    const bars = () => page.locator('.scan-meter > span').evaluateAll((spans) => spans.map((s) => getComputedStyle(s).animationName));
    assert.deepEqual(await bars(), Array(5).fill('vl-scan'));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await bars(), Array(5).fill('none'), 'no endless animation under reduced motion');
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    const device = await target.addDevice(simulatedDevice());
    const row = page.locator('.device-row', { hasText: device.address });
    await row.waitFor();
    await selectDevice(page, device.address);
    await waitForStrips(page, 8);
    assert.equal(await page.locator('.device-list-caption').textContent(), 'Discovered · 1');
    // DNS-SD can bring the device (and its strips) in before its first MONITORING datagram.
    await waitFor(async () => (await page.locator('.device-status').textContent()) === 'Live', { what: 'the device live' });
    await local.page.locator('.device-row', { hasText: device.address }).waitFor();

    await target.silence(device.address);
    const silentAt = Date.now();
    const marked = pageTimeWhenShown(page, '.device-row-warning', '⚠ Not broadcasting');
    const noticed = pageTimeWhenShown(page, '.nb-banner', 'Not broadcasting');
    await row.getByText('⚠ Not broadcasting').waitFor({ timeout: 5000 });
    const markedAt = Date.now();
    assert.equal(await page.locator('.device-status').textContent(), 'Not broadcasting');
    assert.equal(await page.locator('.nb-banner').count(), 0, 'no notice before 3 s');
    await page.locator('.nb-banner').waitFor({ timeout: 5000 });
    const noticeAfterMark = (await noticed) - (await marked);
    assert.ok(noticeAfterMark >= 2700, `notice ${noticeAfterMark.toFixed(0)} ms after the mark`);
    assert.ok(markedAt - silentAt <= 2500, `marked ${markedAt - silentAt} ms after the silence`);
    assert.match(await page.locator('.nb-banner').textContent(), /Check that your VL-MK8\+ is set to Dante monitoring mode\./);
    // The card is opaque with nothing blurred behind it, so a window that paints without GPU
    // compositing (which draws no backdrop filter) shows it exactly as a browser does.
    const card = await page.locator('.nb-banner').evaluate((e) => {
      const style = getComputedStyle(e);
      return { backdrop: style.backdropFilter, background: style.backgroundColor };
    });
    assert.equal(card.backdrop, 'none');
    assert.match(card.background, /^rgb\(\d+, \d+, \d+\)$/, `an opaque card, not ${card.background}`);
    // The notice takes no clicks away from the strips around it.
    assert.equal(await page.locator('.nb-banner-layer').evaluate((e) => getComputedStyle(e).pointerEvents), 'none');

    await target.resume(device.address);
    await waitFor(async () => (await row.getByText('⚠ Not broadcasting').count()) === 0, { what: 'the mark cleared' });
    await waitFor(async () => (await page.locator('.nb-banner').count()) === 0, { what: 'the notice gone' });
    assert.equal(await page.locator('.device-status').textContent(), 'Live');
    await local.page.locator('.device-row', { hasText: device.address }).getByText('⚠ Not broadcasting').waitFor({ state: 'detached' });
    assert.deepEqual([...app.errors, ...local.errors], []);
  } finally {
    await app.close();
    await local.close();
  }
});
