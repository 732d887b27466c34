// The device panel's settings reach the device: sample rate, LED level, meter reset and range,
// gain ranges (clamped to 60 and swapped), pot lock; the display name stays in this browser, and
// a channel name typed as "Kick drum" becomes "Kickdr" in every client, after a reload and after
// the program restarts.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget } from '../support/program_target.mjs';
import { commandsOf, openApp, selectDevice, strip, waitForCommand, waitForStrips } from '../support/screens.mjs';

const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0')).join('');

async function packetArrives(target, address, expected) {
  await waitFor(async () => (await target.controlPackets(address)).some((p) => hex(p) === expected), { what: `CONTROL ${expected}` });
}

async function commit(field, text) {
  await field.click();
  await field.fill(text);
  await field.press('Enter');
}

testOnEachTarget('device settings reach the device and channel names every client', { timeout: 180_000 }, async (target) => {
  const device = await target.addDevice(simulatedDevice());
  let first = await openApp(target);
  const second = await openApp(target);
  try {
    for (const app of [first, second]) {
      await selectDevice(app.page, device.address);
      await waitForStrips(app.page);
    }
    const { page, sent } = first;

    await page.getByRole('group', { name: 'Sample rate' }).getByRole('button', { name: '96k' }).click();
    await waitForCommand(sent, 'set_fs', (p) => p.fs === 1 && p.address === device.address);
    await packetArrives(target, device.address, '0204010000');
    await waitFor(async () => (await page.getByRole('button', { name: '96k' }).getAttribute('aria-pressed')) === 'true', { what: '96k lit' });

    const led = page.getByLabel('LED intensity');
    await led.focus();
    await led.press('ArrowRight');
    await waitForCommand(sent, 'set_led', (p) => p.led === 60);
    await packetArrives(target, device.address, '02053c0000');

    let from = sent.length;
    await page.locator('.panel-section', { hasText: 'VU Meter' }).getByRole('button', { name: 'Reset meter settings', exact: true }).click();
    await waitFor(() => commandsOf(sent, 'set_mref', from).length === 3, { what: 'three set_mref' });
    assert.deepEqual(commandsOf(sent, 'set_mref', from).map((s) => [s.command.payload.index, s.command.payload.value]), [
      [0, -4608],
      [1, -1536],
      [2, 12288],
    ]);
    await page.getByRole('button', { name: '72 dB' }).click();
    await waitForCommand(sent, 'set_mref', (p) => p.index === 2 && p.value === 18432);
    await packetArrives(target, device.address, '0207024800');
    await waitFor(async () => (await strip(page, 0).locator('.vu-label').count()) === 13, { what: 'a 72 dB scale' });

    const range = page.locator('.range-row').first();
    await commit(range.getByLabel('max'), '40');
    await waitForCommand(sent, 'set_pot_range', (p) => p.channel === 0 && p.min_db === 0 && p.max_db === 40);
    await packetArrives(target, device.address, '0203000028');
    await waitFor(async () => (await range.getByLabel('max').inputValue()) === '40', { what: 'max 40 shown' });
    await commit(range.getByLabel('min'), '50');
    await waitForCommand(sent, 'set_pot_range', (p) => p.min_db === 40 && p.max_db === 50);
    await packetArrives(target, device.address, '0203002832');
    await waitFor(async () => (await range.getByLabel('min').inputValue()) === '40', { what: 'the swapped pair shown' });
    await commit(range.getByLabel('max'), '70');
    assert.equal(await range.getByLabel('max').inputValue(), '60');
    await waitForCommand(sent, 'set_pot_range', (p) => p.min_db === 40 && p.max_db === 60);
    from = sent.length;
    await commit(range.getByLabel('max'), '60');
    await page.waitForTimeout(300);
    assert.deepEqual(commandsOf(sent, 'set_pot_range', from), [], 'the same range again sends nothing');

    await page.getByRole('button', { name: 'Lock gain pots' }).click();
    await waitForCommand(sent, 'set_pot_lock', (p) => p.locked === true);
    await packetArrives(target, device.address, '0206010000');
    await page.getByRole('button', { name: 'Unlock gain pots' }).waitFor();

    from = sent.length;
    await commit(page.getByLabel('Display name override'), '  Stage left ');
    await page.locator('.device-view-title', { hasText: 'Stage left' }).waitFor();
    await page.locator('.device-row', { hasText: 'Stage left' }).waitFor();
    assert.deepEqual(sent.slice(from), [], 'the display name never leaves this browser');

    const name = page.getByLabel('Rename CH 01');
    await name.click();
    await name.pressSequentially('Kick drum', { delay: 20 });
    assert.equal(await name.inputValue(), 'Kickdr');
    await name.press('Enter');
    await waitForCommand(sent, 'set_channel_name', (p) => p.channel === 0 && p.name === 'Kickdr');
    assert.equal(await name.evaluate((field) => field === document.activeElement), true, 'focus stays on the field after Enter');
    const labelled = async (app) =>
      waitFor(async () => (await strip(app.page, 0).locator('button').first().textContent()) === 'Kickdr', { what: 'Kickdr on CH 01' });
    await labelled(first);
    await labelled(second);

    await first.page.reload();
    await waitForStrips(first.page);
    await labelled(first);

    await target.restart();
    await first.close();
    first = await openApp(target);
    await selectDevice(first.page, device.address);
    await waitForStrips(first.page);
    await labelled(first);
    assert.equal(await first.page.getByLabel('Rename CH 01').inputValue(), 'Kickdr');
    await labelled(second);
    assert.deepEqual([...first.errors, ...second.errors], []);
  } finally {
    await first.close();
    await second.close();
  }
});
