// A meter's track is a canvas drawn at the screen's pixel density: a steady level fills the bar to
// its height in the zone colours of the theme in force, recoloured when the theme changes and flat
// when the device falls silent.
import assert from 'node:assert/strict';
import { screenshot, waitFor } from '../support/harness.mjs';
import { testOnEachTarget } from '../support/program_target.mjs';
import { openAppOnDevice } from '../support/screens.mjs';

/**
 * The canvas pixels in the middle of channel 1's track at heights given in percent of the track,
 * and the canvas's pixels per screen pixel. The points lie between the tick lines of a 48 dB scale.
 */
function meterPixels(heights) {
  const canvas = document.querySelector('.vu-track');
  const box = canvas.getBoundingClientRect();
  const ratio = canvas.width / box.width;
  const context = canvas.getContext('2d');
  const x = Math.floor((box.width / 2) * ratio);
  const pixels = heights.map((percent) => {
    const y = Math.floor((box.height - (percent / 100) * box.height) * ratio);
    return [...context.getImageData(x, y, 1, 1).data].join(' ');
  });
  return { ratio, pixels };
}

/** The theme's colour token as the canvas holds it: "r g b 255". */
const token = (page, name) => page.evaluate((n) => `${getComputedStyle(document.documentElement).getPropertyValue(n).trim()} 255`, name);

// 31 % lies in the green zone, 69 % in the amber one (yellow -18 dB at 62.5 %), 81 % above a bar
// at -12 dB (75 %) and its hold marker.
const HEIGHTS = [31, 69, 81];

testOnEachTarget('a steady level fills the meter in the theme\'s zone colours at the screen\'s pixel density', { timeout: 150_000 }, async (target) => {
  const app = await openAppOnDevice(target, { deviceScaleFactor: 2 });
  try {
    const { page, device } = app;
    await target.setDeviceLevel(device.address, -12);
    const expected = async () => [await token(page, '--vl-green'), await token(page, '--vl-amber'), await token(page, '--vl-vu-bg')];
    const light = await expected();
    await waitFor(async () => (await page.evaluate(meterPixels, HEIGHTS)).pixels.join() === light.join(), {
      what: `the bar at -12 dB in the light theme's colours (${light})`,
    });
    const { ratio } = await page.evaluate(meterPixels, HEIGHTS);
    assert.ok(Math.abs(ratio - 2) < 0.02, `canvas pixels per screen pixel ${ratio}`);
    await screenshot(page, `meters-light-${target.kind}`);

    await page.getByRole('button', { name: 'Switch to dark theme' }).click();
    // The click returns before the page has put the theme on: its tokens are read once it has.
    await waitFor(() => page.evaluate(() => document.documentElement.classList.contains('dark')), { what: 'the dark theme' });
    const dark = await expected();
    assert.notEqual(dark.join(), light.join());
    await waitFor(async () => (await page.evaluate(meterPixels, HEIGHTS)).pixels.join() === dark.join(), {
      what: `the bar in the dark theme's colours (${dark})`,
    });
    await screenshot(page, `meters-dark-${target.kind}`);

    await target.setDeviceLevel(device.address, -30);
    await waitFor(async () => (await page.evaluate(meterPixels, HEIGHTS)).pixels.join() === [dark[0], dark[2], dark[2]].join(), {
      what: 'the bar to fall to -30 dB',
    });

    await target.silence(device.address);
    const stalled = '59 66 82 255';
    await waitFor(async () => (await page.evaluate(meterPixels, HEIGHTS)).pixels[0] === stalled, {
      timeout: 15_000,
      what: 'the bar of a silent device drawn flat',
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
