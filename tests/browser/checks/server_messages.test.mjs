// The page takes the program's messages checked: a field or a message type it does not know (a
// newer program's) changes nothing, and a message that is not what it says (a gain that is a
// text) is dropped with one warning, the page showing what it showed before.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { collectClientLog, waitFor } from '../support/harness.mjs';
import { simulatedDevice, startProgramTarget } from '../support/program_target.mjs';
import { openApp, selectDevice, strip, waitForStrips } from '../support/screens.mjs';

test('unknown fields and types change nothing, a malformed message is dropped with one warning', { timeout: 120_000 }, async () => {
  const target = await startProgramTarget('stand-in');
  const device = await target.addDevice(simulatedDevice());
  const app = await openApp(target);
  try {
    const { page } = app;
    const log = collectClientLog(page);
    await selectDevice(page, device.address);
    await waitForStrips(page);
    const readout = () => strip(page, 0).locator('.strip-readout').textContent();
    await target.setDeviceChannel(device.address, 0, { pdb: 32 * 256 });
    await waitFor(async () => (await readout()) === '+32.0dB', { what: 'the gain shown' });

    const sim = target.program.devices.get(device.address);
    target.silence(device.address);
    const record = sim.record();
    target.program.broadcast('DeviceOnline', {
      ...record,
      rssi: -40,
      monitoring: { ...record.monitoring, temperature: 41 },
      channels: record.channels.map((c, i) => ({ ...c, meter_rms: -20, ...(i === 0 ? { pdb: 33 * 256 } : {}) })),
    });
    target.program.broadcast('DeviceRenamed', { address: device.address, name: 'studio' });
    await waitFor(async () => (await readout()) === '+33.0dB', { what: 'a record with fields this page does not know applied' });

    target.program.broadcast('DeviceOnline', { ...record, channels: record.channels.map((c, i) => (i === 0 ? { ...c, pdb: 'loud' } : c)) });
    await waitFor(() => log.some((l) => l.message === 'Malformed message'), { what: 'the warning' });
    assert.equal(await readout(), '+33.0dB', 'the gain shown before the malformed message');
    assert.deepEqual(
      log.filter((l) => ['Malformed message', 'Unknown event type'].includes(l.message)).map((l) => [l.message, l.data]),
      [
        ['Unknown event type', { type: 'DeviceRenamed' }],
        ['Malformed message', { type: 'DeviceOnline', error: 'payload.channels[0].pdb: not a whole number from -32768 to 32767' }],
      ],
    );
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    await target.stop();
  }
});
