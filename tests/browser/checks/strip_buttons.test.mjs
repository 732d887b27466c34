// The strip's buttons send what the strip shows with the one change: 48V, +20dB, phase and power
// invert, the high-pass button cycles off / 60 / 120 Hz, the link button cycles through the free
// channels; a follower's fader is disabled; the local lock disables every control and sends nothing.
// Each button is named by its text and its channel.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget } from '../support/program_target.mjs';
import { commandsOf, openApp, selectDevice, strip, waitForStrips } from '../support/screens.mjs';

const incfg = (s) => (s.power ? 1 : 0) | (s.phantom ? 2 : 0) | (s.pad ? 4 : 0) | (s.phase ? 8 : 0) | ((s.lfcut & 7) << 4) | (s.bypass ? 0x80 : 0) | (s.link_id << 8);

testOnEachTarget('strip buttons send the whole state with one change, and the lock stops them', { timeout: 150_000 }, async (target) => {
  const device = await target.addDevice(simulatedDevice());
  const app = await openApp(target);
  try {
    const { page, sent } = app;
    await selectDevice(page, device.address);
    await waitForStrips(page);
    const s1 = strip(page, 1);

    const press = async (name, expected) => {
      const from = sent.length;
      await s1.getByRole('button', { name, exact: true }).click();
      const [{ command }] = await waitFor(() => commandsOf(sent, 'set_channel', from).length > 0 && commandsOf(sent, 'set_channel', from));
      assert.equal(command.payload.channel, 1);
      assert.deepEqual(
        Object.fromEntries(Object.entries(command.payload.state).filter(([k]) => k in expected)),
        expected,
        `${name} sends ${JSON.stringify(expected)}`,
      );
      await page.waitForTimeout(300);
      return command.payload.state;
    };

    let state = await press('48V, CH 02', { phantom: true, pad: false, phase: false, power: true });
    await waitFor(async () => (await s1.getByRole('button', { name: '48V' }).getAttribute('aria-pressed')) === 'true', { what: '48V lit' });
    state = await press('+20dB, CH 02', { pad: true, phantom: true });
    state = await press('Ø Phase, CH 02', { phase: true, pad: true });
    assert.equal(state.lfcut, 0);
    for (const [name, lfcut] of [['HPF, CH 02', 1], ['HPF 60, CH 02', 2], ['HPF 120, CH 02', 0]]) state = await press(name, { lfcut });
    state = await press('LNK, CH 02', { link_id: 0 });
    await waitFor(async () => (await s1.locator('.fader-input').isDisabled()), { what: 'the follower fader disabled' });
    assert.equal(await s1.locator('.fader-input').getAttribute('title'), 'Linked to CH 1 — gain follows that channel');
    state = await press('LNK 1, CH 02', { link_id: 2 });
    state = await press('LNK 3, CH 02', { link_id: 3 });
    await s1.getByRole('button', { name: 'LNK 4, CH 02', exact: true }).waitFor();
    state = await press('Power, CH 02', { power: false });
    await waitFor(async () => (await s1.locator('.fader-input').isDisabled()), { what: 'an unpowered fader disabled' });

    // The device heard each edit as its input-configuration word.
    await waitFor(async () => {
      const words = (await target.controlPackets(device.address)).filter((p) => p[1] === 0x01 && p[2] === 1).map((p) => (p[3] << 8) | p[4]);
      return words.at(-1) === incfg(state);
    }, { what: 'the last incfg packet' });

    // Locked in this browser: every control disabled, nothing sent, the panel's sections too.
    await page.getByRole('button', { name: 'Lock device parameters to prevent accidental changes' }).click();
    const from = sent.length;
    const buttons = s1.locator('button.channel-btn');
    assert.equal(await buttons.count(), 6);
    for (let i = 0; i < 6; i++) {
      assert.equal(await buttons.nth(i).isDisabled(), true);
      await buttons.nth(i).click({ force: true });
    }
    assert.equal(await strip(page, 0).locator('.fader-input').isDisabled(), true);
    await strip(page, 0).locator('.fader-wrapper').hover();
    await page.mouse.wheel(0, -100);
    assert.equal(await page.getByRole('group', { name: 'Sample rate' }).getByRole('button').first().isDisabled(), true);
    assert.equal(await page.getByLabel('LED intensity').isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Lock gain pots' }).isDisabled(), true);
    assert.equal(await page.getByLabel('Display name override').isDisabled(), false, 'names stay editable');
    await page.waitForTimeout(300);
    assert.deepEqual(sent.slice(from), [], 'a locked device sends nothing');
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
