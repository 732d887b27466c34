// Dragging a fader sends set_channel with the channel's whole state, gains in half-decibel steps
// and -32768 at the bottom, at most one per 50 ms with the final value always sent; the device
// receives the gain as CONTROL, and a second browser shows the new gain. Keys move the gain in
// steps: an arrow one, Page Up or Page Down 3 dB; no key sends it to an end of its range.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget, testOnStandIn } from '../support/program_target.mjs';
import { commandsOf, openApp, openAppOnDevice, selectDevice, sentInPage, strip, waitForStrips } from '../support/screens.mjs';

const STATE_KEYS = ['power', 'pdb', 'phantom', 'pad', 'phase', 'lfcut', 'link_id', 'bypass', 'pot_min_pdb', 'pot_max_pdb'];

/** Drags the fader's thumb from its place by `dy` pixels in small moves, then lets go. */
async function dragFader(page, fader, dy, steps = 24) {
  const box = await fader.boundingBox();
  const { value, min, max } = await fader.evaluate((e) => ({ value: Number(e.value), min: Number(e.min), max: Number(e.max) }));
  const x = box.x + box.width / 2;
  const y = box.y + box.height - 12 - ((value - min) / (max - min)) * (box.height - 24);
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(x, y + (dy * i) / steps);
    await page.waitForTimeout(8);
  }
  await page.mouse.up();
}

const pdbPacket = (channel, gain) => {
  const word = gain === 0 ? 1 : gain & 0xffff;
  return [0x02, 0x02, channel, (word >> 8) & 0xff, word & 0xff];
};

testOnEachTarget('a dragged fader sends its gain, throttled, and every client follows', { timeout: 150_000 }, async (target) => {
  const device = await target.addDevice(simulatedDevice());
  const first = await openApp(target);
  const second = await openApp(target);
  try {
    for (const app of [first, second]) {
      await selectDevice(app.page, device.address);
      await waitForStrips(app.page);
    }
    const { page, sent } = first;
    const fader = strip(page, 2).locator('.fader-input');

    // The position at the moment of release is what must go out last: read it before the
    // device's own reports can move the fader again, then wait for the trailing send.
    await dragFader(page, fader, -120);
    const finalUp = Number(await fader.inputValue());
    await waitFor(() => commandsOf(sent, 'set_channel').at(-1)?.command.payload.state.pdb === finalUp, {
      what: 'the final position to be sent',
    });
    const up = commandsOf(sent, 'set_channel');
    assert.ok(up.length >= 3, `a drag sends several commands (${up.length})`);
    for (const { command } of up) {
      assert.equal(command.payload.address, device.address);
      assert.equal(command.payload.channel, 2);
      assert.deepEqual(Object.keys(command.payload.state), STATE_KEYS);
      assert.ok(command.payload.state.pdb === -32768 || command.payload.state.pdb % 128 === 0, `step of 128: ${command.payload.state.pdb}`);
    }
    const timed = await sentInPage(page, 'set_channel');
    assert.equal(timed.length, up.length);
    const gaps = timed.slice(1).map((s, i) => s.at - timed[i].at);
    assert.ok(Math.min(...gaps) >= 49, `throttled to 50 ms: gaps ${gaps.map(Math.round)}`);

    const before = sent.length;
    await dragFader(page, fader, 400);
    assert.equal(await fader.inputValue(), await fader.getAttribute('min'), 'the fader rests on its bottom step');
    await waitFor(() => commandsOf(sent, 'set_channel', before).at(-1)?.command.payload.state.pdb === -32768, {
      what: 'the bottom step to be sent as off',
    });
    assert.equal(await strip(page, 2).locator('.strip-readout').textContent(), '\u2212\u221edB');

    await waitFor(async () => {
      const gains = (await target.controlPackets(device.address)).filter((p) => p[1] === 0x02 && p[2] === 2);
      return gains.length > 0 && gains.at(-1).join() === pdbPacket(2, -32768).join();
    }, { what: 'the device to receive the final gain' });
    await waitFor(async () => (await strip(second.page, 2).locator('.strip-readout').textContent()) === '\u2212\u221edB', {
      what: 'the second browser to show the gain',
    });

    const again = sent.length;
    await dragFader(page, fader, -60, 6);
    const finalGain = Number(await fader.inputValue());
    await waitFor(() => commandsOf(sent, 'set_channel', again).at(-1)?.command.payload.state.pdb === finalGain, {
      what: 'the final position of a short drag to be sent',
    });
    const text = await strip(page, 2).locator('.strip-readout').textContent();
    await waitFor(async () => (await strip(second.page, 2).locator('.strip-readout').textContent()) === text, {
      what: `the second browser to read ${text}`,
    });
    assert.deepEqual([...first.errors, ...second.errors], []);
  } finally {
    await first.close();
    await second.close();
  }
});

testOnEachTarget('ten key presses up from +20 dB reach +25 dB, pressed at once or at key-repeat speed', { timeout: 150_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  try {
    const { page, sent, device } = app;
    for (const [index, spacing] of [[0, 0], [1, 33]]) {
      await target.setDeviceChannel(device.address, index, { pdb: 20 * 256 });
      const readout = strip(page, index).locator('.strip-readout');
      await waitFor(async () => (await readout.textContent()) === '+20.0dB', { what: `channel ${index + 1} at +20 dB` });
      const before = sent.length;
      await strip(page, index).locator('.fader-input').focus();
      for (let i = 0; i < 10; i++) {
        await page.keyboard.press('ArrowUp');
        if (spacing > 0) await page.waitForTimeout(spacing);
      }
      await waitFor(() => commandsOf(sent, 'set_channel', before).at(-1)?.command.payload.state.pdb === 25 * 256, {
        what: `+25 dB sent after presses ${spacing} ms apart`,
      });
      assert.ok(commandsOf(sent, 'set_channel', before).every(({ command }) => command.payload.channel === index));
      // The echo and the device's own reports then hold it there.
      await page.waitForTimeout(600);
      assert.equal(await readout.textContent(), '+25.0dB', `presses ${spacing} ms apart`);
    }
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

// What a key sends is the page's alone: the program behind it changes nothing of it.
testOnStandIn('no key throws a live gain to an end of its range: Home and End move nothing, Page Up and Page Down 3 dB a press', { timeout: 60_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  try {
    const { page, sent, device } = app;
    await target.setDeviceChannel(device.address, 0, { pdb: 20 * 256 });
    const readout = strip(page, 0).locator('.strip-readout');
    const fader = strip(page, 0).getByRole('slider', { name: 'CH 01 gain' });
    await waitFor(async () => (await readout.textContent()) === '+20.0dB', { what: 'channel 1 at +20 dB' });
    await fader.focus();
    const before = sent.length;
    const gainsSent = () => commandsOf(sent, 'set_channel', before).map(({ command }) => command.payload.state.pdb);

    for (const key of ['End', 'Home', 'Shift+End', 'Control+Home']) await page.keyboard.press(key);
    // Long enough for a throttled send and the device's next reports.
    await page.waitForTimeout(400);
    assert.deepEqual(gainsSent(), [], 'Home and End send nothing');
    assert.equal(await readout.textContent(), '+20.0dB');

    await page.keyboard.press('PageUp');
    await waitFor(() => gainsSent().at(-1) === 23 * 256, { what: '+23 dB sent' });
    assert.equal(await fader.getAttribute('aria-valuetext'), '23.0 dB', 'a screen reader hears the new value');
    // Held down, Page Down repeats; the gain moves once.
    await page.waitForTimeout(300);
    for (let i = 0; i < 4; i++) await page.keyboard.down('PageDown');
    await page.keyboard.up('PageDown');
    await waitFor(() => gainsSent().at(-1) === 20 * 256, { what: '+20 dB sent' });
    await page.waitForTimeout(400);
    assert.deepEqual(gainsSent(), [23 * 256, 20 * 256]);
    assert.equal(await readout.textContent(), '+20.0dB');
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
