// What the page draws while one meter moves and the others stand: each frame paints only the rows
// of the moving meter that changed, never a box round the rack; the meters draw about 25 frames a
// second; and a hidden page (a background tab, a minimized window) asks for no frame and draws
// nothing until it is shown again.
import assert from 'node:assert/strict';
import { waitFor } from '../support/harness.mjs';
import { area, drawnFrames, framesAsked, hide, installDrawingProbe } from '../support/drawing_probe.mjs';
import { simulatedDevice, testOnStandIn } from '../support/program_target.mjs';
import { openApp, selectDevice, waitForStrips } from '../support/screens.mjs';

const MOVING = 2;
/** Channel 3 swings between -42 and -6 dBFS every 2 s; the others stand at -30. */
const level = (channel, time) => (channel === MOVING ? -24 + 18 * Math.sin((2 * Math.PI * time) / 2000) : -30);

const trackBox = (page, index) =>
  page.evaluate((i) => {
    const edge = document.querySelectorAll('.vu-track')[i].getBoundingClientRect();
    return { left: edge.left, top: edge.top, right: edge.right, bottom: edge.bottom };
  }, index);

const inside = (box, frame) => box.left >= frame.left - 0.5 && box.right <= frame.right + 0.5 && box.top >= frame.top - 0.5 && box.bottom <= frame.bottom + 0.5;

testOnStandIn('a moving meter damages only what moved of it, at 25 frames a second, and a hidden page draws nothing', { timeout: 120_000 }, async (target) => {
  const device = await target.addDevice(simulatedDevice({ level, rate: 50 }));
  const app = await openApp(target, { beforeLoad: installDrawingProbe });
  try {
    const { page } = app;
    await selectDevice(page, device.address);
    await waitForStrips(page);
    // The standing meters come to rest at their level.
    await page.waitForTimeout(1500);
    const moving = await trackBox(page, MOVING);
    const { at: since } = await framesAsked(page);
    await page.waitForTimeout(2000);
    const frames = await drawnFrames(page, since);

    const seconds = (frames[frames.length - 1].at - frames[0].at) / 1000;
    const perSecond = (frames.length - 1) / seconds;
    assert.ok(perSecond > 15 && perSecond < 28, `${perSecond.toFixed(1)} meter frames a second`);
    for (const frame of frames) {
      for (const { drawn } of frame.boxes) assert.ok(inside(drawn, moving), `a frame drew at ${JSON.stringify(drawn)}, outside the moving meter ${JSON.stringify(moving)}`);
      const damaged = frame.boxes.reduce((sum, { drawn }) => sum + area(drawn), 0);
      assert.ok(damaged < area(moving) / 2, `a frame damaged ${damaged} px², the moving meter is ${area(moving)} px²`);
    }

    await hide(page, true);
    const hidden = await framesAsked(page);
    await page.waitForTimeout(1000);
    const whileHidden = await framesAsked(page);
    assert.ok(whileHidden.requested - hidden.requested <= 1, `${whileHidden.requested - hidden.requested} frames asked for while hidden`);
    assert.deepEqual(await drawnFrames(page, hidden.at + 100), []);

    await hide(page, false);
    await waitFor(async () => (await drawnFrames(page, whileHidden.at)).length > 5, { what: 'the meters to move again once shown' });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
