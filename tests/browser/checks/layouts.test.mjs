// The same application in two layouts: wide from 1340 px, narrow below. The overview pages its
// tiles four at a time and keeps a dragged order; the share panel's QR code holds the address
// another device opens; the documentation opens by itself on the first visit of the wide layout.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { screenshot, waitFor } from '../support/harness.mjs';
import { simulatedDevice, testOnEachTarget } from '../support/program_target.mjs';
import { NARROW, WIDE, openApp, selectDevice, splashGone, waitForStrips } from '../support/screens.mjs';

const jsQR = createRequire(import.meta.url)('jsqr');

/** The text of the QR code the page drew, read back from its pixels. */
async function readQrCode(page) {
  const image = await page.locator('.qr-code').evaluate(async (svg) => {
    const size = 300;
    const source = new XMLSerializer().serializeToString(svg);
    const picture = new Image();
    picture.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(source)}`;
    await picture.decode();
    const canvas = document.createElement('canvas');
    canvas.width = size;
    canvas.height = size;
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, size, size);
    context.drawImage(picture, 30, 30, size - 60, size - 60);
    return { width: size, height: size, data: [...context.getImageData(0, 0, size, size).data] };
  });
  return jsQR(Uint8ClampedArray.from(image.data), image.width, image.height)?.data ?? null;
}

const layoutOf = (page) =>
  page.evaluate(() => (document.querySelector('.wide-layout') ? 'wide' : document.querySelector('.narrow-layout') ? 'narrow' : 'none'));

testOnEachTarget('1340 px is wide and 1339 px narrow; narrowing leaves the overview for a device', { timeout: 150_000 }, async (target) => {
  const devices = [await target.addDevice(simulatedDevice()), await target.addDevice(simulatedDevice())];
  const app = await openApp(target, { viewport: { width: 1340, height: 900 } });
  try {
    const { page } = app;
    await page.locator('.device-row', { hasText: devices[1].address }).waitFor();
    assert.equal(await layoutOf(page), 'wide');
    await page.locator('.overview-row').click();
    await page.locator('.overview-tile').nth(1).waitFor();
    await page.setViewportSize({ width: 1339, height: 900 });
    await waitFor(async () => (await layoutOf(page)) === 'narrow', { what: 'the narrow layout' });
    await waitForStrips(page);
    const first = await page.locator('.narrow-select').inputValue();
    assert.ok(devices.some((d) => d.address === first), `a device is selected (${first})`);
    await page.setViewportSize({ width: 1340, height: 900 });
    await waitFor(async () => (await layoutOf(page)) === 'wide', { what: 'the wide layout again' });
    await waitForStrips(page);
    assert.equal(await page.locator('.overview').count(), 0, 'widening does not bring the overview back');
    assert.equal(await page.locator('.device-row.is-selected .device-row-detail').textContent().then((t) => t.endsWith(first)), true);

    await page.setViewportSize(WIDE);
    await selectDevice(page, devices[0].address);
    await waitForStrips(page);
    await splashGone(page);
    await screenshot(page, `wide-two-devices-${target.kind}`);
    await page.setViewportSize(NARROW);
    await waitForStrips(page);
    await page.waitForTimeout(600);
    await screenshot(page, `narrow-two-devices-${target.kind}`);
    const menu = page.getByRole('button', { name: 'More' });
    await menu.click();
    await page.getByRole('menu').getByText('Interface').waitFor();
    await screenshot(page, `narrow-menu-${target.kind}`);
    await page.locator('.menu-layer').click();
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

testOnEachTarget('the overview pages four tiles and keeps a dragged order across a reload', { timeout: 150_000 }, async (target) => {
  const devices = [];
  for (let i = 0; i < 5; i++) devices.push(await target.addDevice(simulatedDevice()));
  const app = await openApp(target);
  try {
    const { page } = app;
    await waitFor(async () => (await page.locator('.device-row').count()) === 6, { what: 'five devices listed' });
    await page.locator('.overview-row').click();
    await waitFor(async () => (await page.locator('.overview-tile').count()) === 4, { what: 'four tiles' });
    assert.equal(await page.locator('.view-subtitle').textContent(), '5 devices · Page 1 / 2');
    await page.getByRole('button', { name: 'Next page' }).click();
    assert.equal(await page.locator('.overview-tile').count(), 1);
    await page.getByRole('button', { name: 'Previous page' }).click();
    await splashGone(page);
    await screenshot(page, `overview-${target.kind}`);

    const tileOrder = () => page.locator('.overview-tile').evaluateAll((tiles) => tiles.map((t) => t.dataset.device));
    const before = await tileOrder();
    await page.locator('.overview-tile').nth(0).locator('.tile-header').dragTo(page.locator('.overview-tile').nth(2));
    await waitFor(async () => (await tileOrder())[0] === before[2], { what: 'the tiles swapped' });
    const after = await tileOrder();
    assert.deepEqual(after, [before[2], before[1], before[0], before[3]]);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('vl.deviceOrder.v1')));
    assert.equal(stored.length, 5, `every device named in the stored order: ${stored}`);

    // The grip moves a tile with the arrow keys and keeps focus on it.
    const grip = page.locator(`.overview-tile[data-device="${after[1]}"] .tile-grip`);
    await grip.focus();
    await page.keyboard.press('ArrowLeft');
    await waitFor(async () => (await tileOrder())[0] === after[1], { what: 'the tile moved by key' });
    await page.locator('.overview [role="status"][aria-live="polite"]', { hasText: /moved to place 1 of 5$/ }).waitFor();
    assert.deepEqual(await tileOrder(), [after[1], after[0], after[2], after[3]]);
    assert.equal(await page.evaluate((address) => document.activeElement?.closest('.overview-tile')?.dataset.device, after[1]), after[1]);
    await page.keyboard.press('ArrowRight');
    await waitFor(async () => (await tileOrder()).join() === after.join(), { what: 'the tile moved back by key' });

    await page.reload();
    await page.locator('.overview-row').click();
    await waitFor(async () => (await tileOrder()).join() === after.join(), { what: 'the order after a reload' });
    await page.getByRole('button', { name: 'Reset order' }).click();
    await waitFor(async () => (await tileOrder()).join() === before.join(), { what: 'the discovery order back' });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

testOnEachTarget('the share panel shows a QR code of the address to open', { timeout: 150_000 }, async (target) => {
  const browserApp = await openApp(target);
  const desktopApp = await openApp(target, { desktop: true });
  try {
    await browserApp.page.getByRole('button', { name: 'Scan to open on another device' }).click();
    const dialog = browserApp.page.getByRole('dialog', { name: 'Open on another device' });
    await dialog.waitFor();
    await splashGone(browserApp.page);
    // A browser at a loopback address shares the program's LAN address instead, as the window does:
    // the port it came through may be a forwarder's (the stand-in's port is one of its own).
    const shared = new URL(target.baseUrl).hostname === '127.0.0.1' ? `http://${target.lanAddress}:8080` : target.baseUrl;
    assert.equal(await readQrCode(browserApp.page), shared, 'a browser shares an address a phone can open');
    assert.equal(await dialog.locator('.share-url').textContent(), shared);
    await screenshot(browserApp.page, `share-panel-${target.kind}`);
    await browserApp.page.keyboard.press('Escape');
    await waitFor(async () => (await dialog.count()) === 0, { what: 'Escape to close the dialog' });

    const lan = `http://${target.lanAddress}:8080`;
    await desktopApp.page.getByRole('button', { name: 'Scan to open on another device' }).click();
    assert.equal(await readQrCode(desktopApp.page), lan, 'the desktop window shares the LAN address');
    assert.deepEqual([...browserApp.errors, ...desktopApp.errors], []);
  } finally {
    await browserApp.close();
    await desktopApp.close();
  }
});

testOnEachTarget('the documentation opens by itself on the first visit, once', { timeout: 150_000 }, async (target) => {
  const phone = await openApp(target, { viewport: NARROW, helpSeen: false });
  const app = await openApp(target, { helpSeen: false });
  try {
    const frame = app.page.frameLocator('iframe[title="Documentation"]');
    await frame.getByRole('heading', { name: 'Installation & Firmware Update Procedure' }).waitFor();
    await splashGone(app.page);
    await screenshot(app.page, `help-overlay-${target.kind}`);
    assert.equal(await app.page.evaluate(() => localStorage.getItem('vl.help.seen')), null);
    await app.page.getByRole('button', { name: 'Close' }).click();
    assert.equal(await app.page.evaluate(() => localStorage.getItem('vl.help.seen')), '1');
    await app.page.reload();
    await app.page.getByRole('button', { name: 'Help / Documentation' }).waitFor();
    await app.page.waitForTimeout(500);
    assert.equal(await app.page.locator('iframe[title="Documentation"]').count(), 0, 'not again after it was seen');

    await phone.page.locator('.narrow-layout').waitFor();
    await phone.page.waitForTimeout(500);
    assert.equal(await phone.page.locator('iframe[title="Documentation"]').count(), 0, 'the narrow layout has no help button');
    assert.deepEqual([...app.errors, ...phone.errors], []);
  } finally {
    await app.close();
    await phone.close();
  }
});
