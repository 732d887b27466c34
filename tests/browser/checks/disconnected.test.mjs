// While the program cannot be reached the device on screen stays, but stops claiming to be live:
// the device view, the panel and the overview say "Disconnected", no status dot is green, the
// meters read as stale, "Last seen" keeps counting from the last message and every control that
// would send a command is disabled; the narrow header shows its red crossed-out Wi-Fi, named as
// it shows, and screen readers hear of the change; an open dialog and a view in full screen show it
// too, beside what they show rather than on it. Once the program is back, all of it is live again,
// and focus is back on the control that had it. A connection that stays open but carries nothing
// while a device shows online counts as gone.
import assert from 'node:assert/strict';
import { screenshot, waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget, testOnStandIn } from '../support/program_target.mjs';
import { NARROW, WIDE, openAppOnDevice, selectDevice, splashGone, strip, waitForStrips } from '../support/screens.mjs';

const statusOf = (page) => page.locator('.device-status').textContent();
const infoValue = (page, label) => page.locator('.info-row', { has: page.locator('.info-label', { hasText: label }) }).locator('.info-value').textContent();
const isFocused = (locator) => locator.evaluate((element) => element === document.activeElement);
const focusedElement = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName);

/** Whether each control that sends a command is disabled: strip buttons and faders, and the panel's device settings. */
const sendingControlsDisabled = (page) =>
  page
    .locator(
      '.channel-strip .channel-btn, .fader-input, .sample-rate-group button, .graduation-grid button, .led-slider, .range-field, .name-field',
    )
    .evaluateAll((controls) => controls.map((control) => control.disabled));

testOnEachTarget('while the program is gone the device says so, its meters go stale and its controls are disabled', { timeout: 150_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  try {
    const { page, device } = app;
    await waitFor(async () => (await statusOf(page)) === 'Live', { what: 'the device live' });
    await splashGone(page);
    assert.equal(await page.locator('.vu-meter.is-stalled').count(), 0);
    assert.ok((await sendingControlsDisabled(page)).includes(false), 'controls usable while connected');

    await target.goAway();
    await waitFor(async () => (await statusOf(page)) === 'Disconnected', { what: 'the device view to say "Disconnected"' });
    assert.equal(await infoValue(page, 'Status'), 'Disconnected');
    assert.equal(await page.locator('.device-row', { hasText: device.address }).count(), 1, 'the last known device stays listed');
    await waitForStrips(page);
    assert.equal(await page.locator('.vu-meter.is-stalled').count(), 8, 'every meter reads as stale');
    const disabled = await sendingControlsDisabled(page);
    assert.ok(disabled.length > 8 * 7 && disabled.every(Boolean), `every control that sends is disabled (${disabled.filter((d) => !d).length} not)`);
    assert.equal(await strip(page, 0).getByRole('button', { name: '48V' }).isDisabled(), true);

    // "Last seen" goes on counting with no message arriving: from 5 s on, in whole seconds.
    const secondsAgo = async () => Number((/^(\d+)s ago$/.exec(await infoValue(page, 'Last seen')) ?? [])[1]);
    const first = await waitFor(secondsAgo, { timeout: 15_000, what: '"Last seen" to count seconds' });
    await waitFor(async () => (await secondsAgo()) >= first + 2, { timeout: 5000, what: `"Last seen" past ${first + 1}s` });

    assert.equal(await page.locator('[role="status"][aria-live="polite"]', { hasText: 'Disconnected. Reconnecting…' }).count(), 1);
    const dotClasses = () => page.locator('.device-row .status-dot, .tile-header .status-dot, .iface-dot').evaluateAll((dots) => dots.map((d) => d.className));
    assert.deepEqual(await dotClasses(), ['iface-dot is-disconnected', 'status-dot status-dot-disconnected']);

    await screenshot(page, `disconnected-wide-light-${target.kind}`);
    await page.locator('.overview-row').click();
    assert.equal(await page.locator('.overview-header .device-status').textContent(), 'Disconnected');
    await page.locator('.tile-header .status-dot-disconnected').waitFor();
    await screenshot(page, `disconnected-overview-light-${target.kind}`);
    await selectDevice(page, device.address);
    await page.getByRole('button', { name: 'Switch to dark theme' }).click();
    await screenshot(page, `disconnected-wide-dark-${target.kind}`);
    await page.setViewportSize(NARROW);
    await page.locator('.narrow-conn.is-red').waitFor();
    assert.equal(await page.getByRole('img', { name: 'Reconnecting…' }).getAttribute('title'), 'Reconnecting…');
    await waitForStrips(page);
    await screenshot(page, `disconnected-narrow-dark-${target.kind}`);
    await page.getByRole('button', { name: 'More' }).click();
    await page.getByRole('menuitem', { name: /Theme/ }).click();
    await screenshot(page, `disconnected-narrow-light-${target.kind}`);
    await page.setViewportSize(WIDE);

    await target.comeBack();
    await waitFor(async () => (await statusOf(page)) === 'Live', { timeout: 30_000, what: 'the device live again' });
    assert.equal(await page.locator('[role="status"][aria-live="polite"]').textContent(), 'Connected');
    assert.deepEqual(await dotClasses(), ['iface-dot is-active', 'status-dot status-dot-online']);
    await waitFor(async () => (await page.locator('.vu-meter.is-stalled').count()) === 0, { what: 'the meters live again' });
    assert.equal(await strip(page, 0).getByRole('button', { name: '48V' }).isDisabled(), false);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

testOnStandIn('a connection that goes silent while a device streams is dropped, shown as lost and made again', { timeout: 60_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  try {
    const { page } = app;
    await waitFor(async () => (await statusOf(page)) === 'Live', { what: 'the device live' });
    const fader = strip(page, 0).getByRole('slider', { name: 'CH 01 gain' });
    await fader.focus();
    target.hush();
    await waitFor(async () => (await statusOf(page)) === 'Disconnected', { what: 'the silent connection shown as lost' });
    assert.equal(await infoValue(page, 'Status'), 'Disconnected');
    await page.locator('[role="status"][aria-live="polite"]', { hasText: 'Disconnected. Reconnecting…' }).waitFor();
    assert.equal(await strip(page, 0).getByRole('button', { name: '48V' }).isDisabled(), true);
    const silent = [...target.program.hushed];
    assert.equal(silent.length, 1);
    await waitFor(() => silent[0].readyState !== silent[0].OPEN, { what: 'the page to close the silent socket' });

    await waitFor(async () => (await statusOf(page)) === 'Live', { timeout: 30_000, what: 'the device live on a new connection' });
    assert.equal(await strip(page, 0).getByRole('button', { name: '48V' }).isDisabled(), false);
    await waitFor(() => isFocused(fader), { what: 'focus back on the fader that had it' });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

// The controls that turn disabled while the program is out of reach, each losing focus to the
// page's body then; once the program is back, focus is on the control again.
const FOCUSED_CONTROLS = [
  { name: '48V', find: (page) => strip(page, 0).getByRole('button', { name: '48V, CH 01' }) },
  { name: 'a gain fader', find: (page) => strip(page, 1).getByRole('slider', { name: 'CH 02 gain' }) },
  { name: 'the LED slider', find: (page) => page.getByRole('slider', { name: 'LED intensity' }) },
  { name: '"96k"', find: (page) => page.getByRole('button', { name: '96k', exact: true }) },
];

testOnEachTarget('focus is back on the control that had it once the program is back', { timeout: 240_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  try {
    const { page } = app;
    await splashGone(page);
    // The controls differ only in the page; a restart of the program costs seconds, so the program
    // restarts under the first only.
    for (const { name, find } of target.kind === 'program' ? FOCUSED_CONTROLS.slice(0, 1) : FOCUSED_CONTROLS) {
      await waitFor(async () => (await statusOf(page)) === 'Live', { timeout: 30_000, what: `the device live before ${name}` });
      const control = find(page);
      await control.focus();
      await target.goAway();
      await waitFor(async () => (await focusedElement(page)) === 'BODY', { what: `focus to leave ${name} while it is disabled` });
      await target.comeBack();
      await waitFor(async () => (await statusOf(page)) === 'Live', { timeout: 30_000, what: `the device live again after ${name}` });
      await waitFor(() => isFocused(find(page)), { what: `focus back on ${name} (on ${await focusedElement(page)})` });
    }
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

/** Whether the page shows the element matching `selector` at the centre of its box, with nothing over it. */
const shownOnTop = (page, selector) =>
  page.evaluate((selector) => {
    const element = document.querySelector(selector);
    if (!element) return false;
    const box = element.getBoundingClientRect();
    return box.width > 0 && element.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
  }, selector);

testOnStandIn('an open dialog does not hide that the program is gone', { timeout: 90_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  try {
    const { page } = app;
    await splashGone(page);
    const openDialog = async (opener, dialog) => {
      await page.getByRole('button', { name: opener }).click();
      await page.getByRole('dialog', { name: dialog }).waitFor();
    };
    const closeDialog = async () => {
      await page.keyboard.press('Escape');
      await waitFor(async () => (await page.getByRole('dialog').count()) === 0, { what: 'the dialog closed' });
    };
    await openDialog('Scan to open on another device', 'Open on another device');
    assert.equal(await shownOnTop(page, '.outage-badge'), false, 'no outage badge while connected');
    await target.goAway();
    await waitFor(() => shownOnTop(page, '.outage-badge'), { what: 'the outage shown over the share dialog' });
    assert.equal(await page.locator('.outage-badge').textContent(), 'Disconnected');
    await screenshot(page, 'disconnected-over-share-dialog');
    await closeDialog();
    await openDialog('Help / Documentation', 'Documentation');
    await waitFor(() => shownOnTop(page, '.outage-badge'), { what: 'the outage shown over the documentation' });
    await screenshot(page, 'disconnected-over-documentation');
    await target.comeBack();
    await waitFor(async () => (await page.locator('.outage-badge').count()) === 0, { timeout: 30_000, what: 'the badge gone once the program is back' });
    await closeDialog();
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

/** The boxes of the elements matching `selector`. */
const boxesOf = (page, selector) => page.locator(selector).evaluateAll((elements) => elements.map((e) => e.getBoundingClientRect().toJSON()));
const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

testOnStandIn("in full screen the exit control and the disconnected status lie beside the view's content, not on it", { timeout: 90_000 }, async (target) => {
  const app = await openAppOnDevice(target);
  try {
    const { page, device } = app;
    await target.addDevice(simulatedDevice());
    await splashGone(page);
    await page.locator('.overview-row').click();
    await waitFor(async () => (await page.locator('.overview-tile').count()) === 2, { what: 'two tiles' });
    await page.getByRole('button', { name: 'Fullscreen this Overview' }).click();
    await target.goAway();
    await page.locator('.fullscreen-corner .device-status', { hasText: 'Disconnected' }).waitFor();
    const clear = async (content) => {
      const [exit] = await boxesOf(page, '.fullscreen-corner button');
      const [status] = await boxesOf(page, '.fullscreen-corner .device-status');
      return (await boxesOf(page, content)).every((box) => !overlap(box, exit) && !overlap(box, status));
    };
    for (const width of [1400, 1920]) {
      await page.setViewportSize({ width, height: 900 });
      await waitFor(() => clear('.tile-header > *'), { what: `the tiles' headers clear of the corner at ${width} px` });
      assert.ok(await clear('.overview-tile'), `no tile under the corner at ${width} px`);
    }
    await screenshot(page, 'disconnected-overview-fullscreen');
    await page.keyboard.press('Escape');
    await page.setViewportSize({ width: 1340, height: 900 });
    await selectDevice(page, device.address);
    await page.getByRole('button', { name: 'Fullscreen this device' }).click();
    await waitFor(() => clear('.channel-rack'), { what: 'the rack clear of the corner in a full-screen device view' });
    await target.comeBack();
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
