// An overload on a powered channel lights its clip pad and marks the device in the list until the
// pad is clicked, however short the overload was; an unpowered channel latches nothing.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget } from '../support/program_target.mjs';
import { openApp, selectDevice, strip, waitForStrips } from '../support/screens.mjs';

testOnEachTarget('an overload latches the clip pad until it is clicked', { timeout: 150_000 }, async (target) => {
  const device = await target.addDevice(simulatedDevice());
  const app = await openApp(target);
  try {
    const { page } = app;
    await selectDevice(page, device.address);
    await waitForStrips(page);
    const pad = strip(page, 3).locator('.clip-pad');
    const mark = page.locator('.device-row', { hasText: device.address }).getByLabel('Clip detected');
    assert.equal(await pad.getAttribute('aria-label'), 'Overload indicator (idle), CH 04');

    await target.setDeviceChannel(device.address, 3, { overload: true });
    await waitFor(async () => (await pad.getAttribute('class')).includes('is-clipping'), { what: 'the pad to light' });
    await mark.waitFor();
    await target.setDeviceChannel(device.address, 3, { overload: false });
    await page.waitForTimeout(1500);
    assert.equal(await pad.getAttribute('aria-label'), 'Clear overload indicator, CH 04', 'still latched after the overload ended');
    assert.equal(await pad.getAttribute('title'), 'Click to clear overload');

    await pad.click();
    await waitFor(async () => !(await pad.getAttribute('class')).includes('is-clipping'), { what: 'the pad to clear' });
    await waitFor(async () => (await mark.count()) === 0, { what: 'the list mark to go' });

    // Channel 6 without power: an overload latches nothing.
    await strip(page, 5).locator('button').first().click();
    await waitFor(async () => (await strip(page, 5).locator('.fader-input').isDisabled()), { what: 'channel 6 unpowered' });
    await target.setDeviceChannel(device.address, 5, { overload: true });
    await page.waitForTimeout(1500);
    assert.equal((await strip(page, 5).locator('.clip-pad').getAttribute('class')).includes('is-clipping'), false);
    assert.equal(await mark.count(), 0);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
