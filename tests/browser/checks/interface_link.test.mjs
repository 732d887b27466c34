// The selected interface's link goes down: its devices go with it, and the page says that the
// interface is down (the selector's dot and a "down" mark, the main area's text) instead of that it
// is scanning; once the link is back, the page scans and finds devices again.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget } from '../support/program_target.mjs';
import { openApp } from '../support/screens.mjs';

testOnEachTarget('a link that goes down is shown as down, not as scanning', { timeout: 120_000 }, async (target) => {
  const app = await openApp(target);
  try {
    const { page } = app;
    const first = await target.addDevice(simulatedDevice());
    await page.locator('.device-row', { hasText: first.address }).waitFor();
    assert.match(await page.locator('.iface-button .iface-dot').getAttribute('class'), /\bis-active\b/);

    await target.linkDown();
    await page.getByText('Network interface is down').waitFor({ timeout: 5000 });
    assert.equal(await page.locator('.device-row', { hasText: first.address }).count(), 0, 'the device went with the link');
    assert.equal(await page.getByText('Scanning for devices…').count(), 0);
    assert.match(await page.locator('.iface-button .iface-dot').getAttribute('class'), /\bis-down\b/);
    assert.equal(await page.locator('.iface-button .iface-down').textContent(), 'down');

    await target.linkUp();
    const second = await target.addDevice(simulatedDevice());
    await page.locator('.device-row', { hasText: second.address }).waitFor({ timeout: 30_000 });
    await waitFor(async () => (await page.locator('.iface-button .iface-down').count()) === 0, { what: 'the down mark gone' });
    assert.match(await page.locator('.iface-button .iface-dot').getAttribute('class'), /\bis-active\b/);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
