// What each WebSocket message costs the page, and what the page does between them, in headless
// Chromium against the stand-in program: 4 devices at 50 DeviceOnline messages a second each. Not
// part of CI: run it by hand when a change to the page may change what a message costs.
//
//   node perf/message_cost.mjs [seconds] [changing|same|live|idle] [shown|overview|device]
//
// changing: records that change with every message (sequence, last seen) and no meter reading;
// same: every device repeats one record, so a message changes nothing the page shows;
// live: meters that move; idle: the devices fall silent before the span is measured.
// Per message it prints the DOM mutations, console calls, layouts and style recalculations, and
// the handler's, script's and all tasks' main-thread time (Chromium's Performance metrics, thread
// time); per second the animation frames the page asked for, and for each place that asked for a
// frame or set a timer during the span, how often it did.
import { readFile } from 'node:fs/promises';
import { simulatedDevice, startProgramTarget } from '../support/program_target.mjs';
import { WIDE } from '../support/screens.mjs';
import { SimDevice } from '../support/stand_in_program.mjs';
import { launchBareChromium } from './bare_chromium.mjs';
import { wrapSocketMessages } from './page_socket.mjs';

const SECONDS = Number(process.argv[2] ?? 10);
const MODE = process.argv[3] ?? 'changing';
const VIEW = process.argv[4] ?? 'shown';
const DEVICES = 4;
const RATE = 50;

if (MODE === 'same') {
  const record = SimDevice.prototype.record;
  SimDevice.prototype.record = function repeated() {
    this.repeated ??= record.call(this);
    return this.repeated;
  };
}

/** Installed before the application runs: counts what the page does. */
function instrument() {
  const counts = { messages: 0, mutations: 0, consoleCalls: 0, frames: 0, handlerMs: 0, askedForFrames: {}, timers: {} };
  window.__counts = counts;
  const caller = () => (new Error().stack ?? '').split('\n').slice(3, 6).map((line) => line.trim()).join(' < ');
  new MutationObserver((records) => {
    counts.mutations += records.length;
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  for (const method of ['log', 'debug', 'info', 'warn', 'error']) {
    const original = console[method].bind(console);
    console[method] = (...args) => {
      counts.consoleCalls++;
      return original(...args);
    };
  }
  wrapSocketMessages(
    (fn) =>
      function countedHandler(...args) {
        counts.messages++;
        const start = performance.now();
        try {
          return fn.apply(this, args);
        } finally {
          counts.handlerMs += performance.now() - start;
        }
      },
  );
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    const at = caller();
    counts.askedForFrames[at] = (counts.askedForFrames[at] ?? 0) + 1;
    return request((time) => {
      counts.frames++;
      callback(time);
    });
  };
  const setTimer = window.setTimeout.bind(window);
  window.setTimeout = (callback, ms, ...args) => {
    const at = `${Math.round(ms ?? 0)} ms: ${caller()}`;
    counts.timers[at] = (counts.timers[at] ?? 0) + 1;
    return setTimer(callback, ms, ...args);
  };
}

const target = await startProgramTarget();
const level = MODE === 'live' ? (channel, time) => -48 + 45 * Math.abs(Math.sin(time / 400 + channel * 0.7)) : null;
const devices = [];
for (let i = 0; i < DEVICES; i++) devices.push(await target.addDevice(simulatedDevice({ rate: RATE, level })));
const chromium = await launchBareChromium(WIDE);
try {
  const { page } = chromium;
  await page.send('Page.enable');
  await page.send('Performance.enable', { timeDomain: 'threadTicks' });
  await page.send('Page.addScriptToEvaluateOnNewDocument', {
    source: `localStorage.setItem('vl.help.seen', '1'); ${wrapSocketMessages.toString()}; (${instrument.toString()})();`,
  });
  await page.send('Page.navigate', { url: `${target.baseUrl}/` });
  await page.waitFor("document.readyState === 'complete' && document.getElementById('splash') === null");
  if (VIEW === 'overview') await page.evaluate("document.querySelector('.overview-row').click()");
  if (VIEW === 'device') await page.evaluate("document.querySelectorAll('.device-row')[1].click()");
  await new Promise((r) => setTimeout(r, 2000));
  if (MODE === 'idle') {
    for (const { address } of devices) await target.silence(address);
    await new Promise((r) => setTimeout(r, 6000));
  }
  const metrics = async () => Object.fromEntries((await page.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const counts = () => page.evaluate('JSON.parse(JSON.stringify(window.__counts))');
  const [m0, c0] = [await metrics(), await counts()];
  await new Promise((r) => setTimeout(r, SECONDS * 1000));
  const [m1, c1] = [await metrics(), await counts()];
  const messages = c1.messages - c0.messages;
  const perMessage = (value) => (messages > 0 ? (value / messages).toFixed(3) : '-');
  const us = (seconds) => (messages > 0 ? `${((seconds / messages) * 1e6).toFixed(0)} µs` : '-');
  const load = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
  console.log(`${MODE}, ${VIEW} view: ${messages} messages in ${SECONDS} s; load average ${load}`);
  console.log(
    `  per message: ${perMessage(c1.mutations - c0.mutations)} DOM mutations, ${perMessage(c1.consoleCalls - c0.consoleCalls)} console calls, ` +
      `${perMessage(m1.LayoutCount - m0.LayoutCount)} layouts, ${perMessage(m1.RecalcStyleCount - m0.RecalcStyleCount)} style recalculations; ` +
      `handler ${us((c1.handlerMs - c0.handlerMs) / 1000)}, script ${us(m1.ScriptDuration - m0.ScriptDuration)}, all tasks ${us(m1.TaskDuration - m0.TaskDuration)}`,
  );
  console.log(
    `  per second: ${((c1.frames - c0.frames) / SECONDS).toFixed(1)} animation frames, ${((m1.LayoutCount - m0.LayoutCount) / SECONDS).toFixed(1)} layouts, ` +
      `main thread busy ${(((m1.TaskDuration - m0.TaskDuration) / SECONDS) * 100).toFixed(1)} %`,
  );
  for (const kind of ['askedForFrames', 'timers']) {
    for (const [at, n] of Object.entries(c1[kind])) {
      const during = n - (c0[kind][at] ?? 0);
      if (during > 0) console.log(`  ${kind === 'timers' ? 'timer' : 'frame asked for'} ${(during / SECONDS).toFixed(1)}/s at ${at}`);
    }
  }
} finally {
  await chromium.close();
  await target.stop();
}
