// The app connects to the program's WebSocket, applies the greeting, takes the splash away, and
// after the server goes away retries on its schedule: 2 s, 3 s, 4.5 s, ... and 2 s again once a
// connection has opened.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { collectClientLog, openBrowser, screenshot, startTarget, waitFor } from '../support/harness.mjs';

async function openApp(target) {
  const browser = await openBrowser();
  await browser.context.addInitScript(() => {
    localStorage.setItem('VL_LOG_LEVEL', 'debug');
    // Read from the mutation records, not from the page as it is when they are delivered: a batch
    // may hold both the fade and the removal, and the removed splash still carries its class.
    const isSplash = (node) => node.nodeType === Node.ELEMENT_NODE && node.id === 'splash';
    const watch = new MutationObserver((records) => {
      const now = Date.now();
      for (const record of records) {
        if (record.type === 'attributes' && isSplash(record.target) && record.target.classList.contains('hidden')) {
          window.__splashHiddenAt ??= now;
        }
        if (record.type === 'childList' && [...record.removedNodes].some(isSplash)) window.__splashGoneAt ??= now;
      }
    });
    watch.observe(document, { subtree: true, childList: true, attributes: true });
  });
  const page = await browser.context.newPage();
  const log = collectClientLog(page);
  await page.goto(`${target.baseUrl}/`);
  return { browser, page, log };
}

const messagesOf = (log) => log.map((line) => line.message);
const find = (log, message, from = 0) => log.findIndex((line, i) => i >= from && line.message === message);

test('connects, applies the greeting and events in order, then takes the splash away', async () => {
  const target = await startTarget();
  const { browser, page, log } = await openApp(target);
  try {
    const connected = await waitFor(() => log.find((l) => l.message === 'Connected'), { what: 'Connected' });
    await waitFor(() => log.some((l) => l.message === 'Interface changed'), { what: 'the greeting' });
    // Both times from one look at one document.
    const [hidden, gone] = await page
      .waitForFunction(() => window.__splashGoneAt && [window.__splashHiddenAt, window.__splashGoneAt], null, { timeout: 5000 })
      .then((h) => h.jsonValue());
    await screenshot(page, 'connected');

    // `connected.at` is when the log line reached this process, which a busy machine delays: the
    // splash waits about 600 ms after connecting, so it must not be gone much sooner than that.
    assert.ok(hidden - connected.at >= 300 && hidden - connected.at <= 1500, `splash hidden ${hidden - connected.at} ms after connecting`);
    assert.ok(gone - hidden >= 300, `splash removed ${gone - hidden} ms after it began to fade`);
    assert.deepEqual(log.find((l) => l.message === 'Reconnecting…').data, {
      url: `${target.baseUrl.replace('http', 'ws')}/ws`,
      attempt: 1,
      delay: 2000,
    });
    const order = ['Connected', 'Device list updated', 'Interface list received', 'Interface changed'];
    const positions = order.map((m) => find(log, m));
    assert.ok(positions.every((p, i) => p >= 0 && (i === 0 || p > positions[i - 1])), `greeting order: ${messagesOf(log)}`);
    if (!target.scripted) return;

    const byMessage = (m) => log.find((l) => l.message === m).data;
    assert.deepEqual(byMessage('Device list updated'), { count: 2, addresses: ['10.231.1.2', '10.231.1.3'] });
    assert.deepEqual(byMessage('Interface list received'), { count: 2, names: ['lo', 'eth0'] });
    assert.deepEqual(byMessage('Interface changed'), { name: 'eth0', ip: '10.231.1.1', previous: null });
    await waitFor(() => log.some((l) => l.message === 'Device online'), { what: 'the first event' });
    assert.deepEqual(byMessage('Device online'), { address: '10.231.1.2', product: 'VlMk8p', name: 'mk8-0a1b2c', isNew: false });
    assert.deepEqual(target.clientFrames, [], 'the page sends no command of its own');
  } finally {
    await browser.close();
    await target.stop();
  }
});

test('reconnects after 2, 3 and 4.5 s, and after 2 s again once connected', { timeout: 60_000 }, async (t) => {
  const target = await startTarget({ events: false });
  if (!target.scripted) {
    t.skip('needs a server that the check can stop');
    return;
  }
  const { browser, page, log } = await openApp(target);
  try {
    await waitFor(() => log.some((l) => l.message === 'Connected'), { what: 'Connected' });
    const lost = Date.now();
    target.goAway();
    const attemptsSince = (from) => target.upgrades.filter((u) => u.at >= from);
    await waitFor(() => attemptsSince(lost).length >= 2, { timeout: 10_000, what: 'two refused attempts' });
    target.accept();
    await waitFor(() => attemptsSince(lost).length >= 3, { timeout: 10_000, what: 'the third attempt' });
    await waitFor(() => log.filter((l) => l.message === 'Connected').length === 2, { what: 'Connected again' });

    const times = [lost, ...attemptsSince(lost).map((u) => u.at)];
    const gaps = times.slice(1).map((at, i) => at - times[i]);
    // A busy machine makes a retry late, never early: the window is wider on the late side.
    const onSchedule = (gap, expected) => gap >= expected - 250 && gap <= expected + 1000;
    for (const [gap, expected] of gaps.map((g, i) => [g, [2000, 3000, 4500][i]])) {
      assert.ok(onSchedule(gap, expected), `retry gaps ${gaps} ms, expected 2000, 3000, 4500`);
    }
    const reconnected = log.filter((l) => l.message === 'Connected')[1].data;
    assert.equal(reconnected.previousDelay, 6750);
    // The page's console lines reach this process one by one, each after a few round trips: the
    // greeting's line may still be on its way when "Connected" has arrived.
    await waitFor(() => log.filter((l) => l.message === 'Device list updated').length === 2, { what: 'the greeting applied again' });

    const lostAgain = Date.now();
    target.goAway();
    await waitFor(() => attemptsSince(lostAgain).length >= 1, { timeout: 5000, what: 'the retry after a success' });
    const gap = attemptsSince(lostAgain)[0].at - lostAgain;
    assert.ok(onSchedule(gap, 2000), `first retry after a success came after ${gap} ms`);
    assert.equal(await page.evaluate(() => document.getElementById('splash')), null);
  } finally {
    await browser.close();
    await target.stop();
  }
});
