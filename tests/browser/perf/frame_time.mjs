// Main-thread time per frame of the wide layout while 4 devices stream MONITORING at 50 datagrams
// per second each (200 DeviceOnline messages a second), in headless Chromium against the stand-in
// program. Not part of CI: run it by hand and compare the figures with the goal (95th percentile
// under 8 ms per frame, 60 frames per second).
//
//   node perf/frame_time.mjs [seconds] [CPU slowdown]
//
// A CPU slowdown (4 stands in for a phone) runs the page with Chromium's CPU throttling.
// Chromium runs without playwright (see bare_chromium.mjs), as in a browser whose DevTools are
// closed. Two measurements of the same run:
// - in the page, with the Performance API: performance.now() around every WebSocket message
//   handler (until the render it triggers has run), every requestAnimationFrame callback, and each
//   frame's rendering update (from the frame's start to a message posted from its first animation
//   frame callback); the union of these intervals per frame is the frame's main-thread time, and
//   the gaps between frame starts give the frame rate. Long animation frames (over 50 ms) are
//   counted with a PerformanceObserver;
// - in Chromium's own trace: the renderer main thread's top-level tasks between frames, as thread
//   CPU time (unaffected by other programs that share the machine) and as wall time.
import { readFile } from 'node:fs/promises';
import { availableParallelism } from 'node:os';
import { simulatedDevice, startProgramTarget } from '../support/program_target.mjs';
import { WIDE } from '../support/screens.mjs';
import { launchBareChromium } from './bare_chromium.mjs';
import { wrapSocketMessages } from './page_socket.mjs';

const SECONDS = Number(process.argv[2] ?? 10);
const SLOWDOWN = Number(process.argv[3] ?? 1);
const DEVICES = 4;
const RATE = 50;

function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

const fixed = (n) => (Number.isFinite(n) ? n.toFixed(2) : String(n));

/** Installed before the application runs: records busy intervals and frame starts. */
function instrument() {
  const busy = [];
  const frames = [];
  let longFrames = 0;
  window.__perf = { busy, frames, long: () => longFrames, recording: false };
  const keep = (start) => {
    if (window.__perf.recording) busy.push([start, performance.now()]);
  };
  const timed = (fn) =>
    function timedHandler(...args) {
      const start = performance.now();
      try {
        return fn.apply(this, args);
      } finally {
        // Queued after the render the handler scheduled, so the interval includes it.
        queueMicrotask(() => keep(start));
      }
    };
  wrapSocketMessages(timed);
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request(timed(callback));
  const channel = new MessageChannel();
  let frameStart = 0;
  channel.port1.onmessage = () => keep(frameStart);
  const frame = () => {
    frameStart = performance.now();
    if (window.__perf.recording) frames.push(frameStart);
    channel.port2.postMessage(0);
    request(frame);
  };
  request(frame);
  try {
    new PerformanceObserver((list) => {
      if (window.__perf.recording) longFrames += list.getEntries().length;
    }).observe({ type: 'long-animation-frame', buffered: false });
  } catch {
    longFrames = NaN;
  }
}

/** Main-thread time of each frame: the union of the busy intervals inside it. */
function perFrame(frames, busy) {
  const sorted = [...busy].sort((a, b) => a[0] - b[0]);
  const result = [];
  for (let i = 0; i + 1 < frames.length; i++) {
    const [from, to] = [frames[i], frames[i + 1]];
    let total = 0;
    let reach = from;
    for (const [start, end] of sorted) {
      if (end <= reach || start >= to) continue;
      const s = Math.max(start, reach);
      const e = Math.min(end, to);
      if (e > s) {
        total += e - s;
        reach = e;
      }
    }
    result.push(total);
  }
  return result;
}

/**
 * Per frame, the renderer main thread's top-level task time from a Chromium trace: `cpu` from the
 * tasks' thread time (what the thread itself spent, whatever else ran on the machine), `wall`
 * from their durations.
 */
function traceFrames(events) {
  const mains = events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const frameStarts = (m) => events.filter((e) => e.pid === m.pid && e.tid === m.tid && e.name === 'BeginMainThreadFrame');
  const main = mains.sort((a, b) => frameStarts(b).length - frameStarts(a).length)[0];
  if (!main) return { cpu: [], wall: [], longestTask: { wall: NaN, cpu: NaN } };
  const onMain = events.filter((e) => e.pid === main.pid && e.tid === main.tid);
  const tasks = onMain.filter((e) => e.ph === 'X' && (e.name === 'ThreadControllerImpl::RunTask' || e.name === 'RunTask'));
  const starts = frameStarts(main).map((e) => e.ts).sort((a, b) => a - b);
  const toMs = (list) => list.map((us) => us / 1000);
  return {
    cpu: toMs(perFrame(starts, tasks.map((t) => [t.ts, t.ts + (t.tdur ?? t.dur ?? 0)]))),
    wall: toMs(perFrame(starts, tasks.map((t) => [t.ts, t.ts + (t.dur ?? 0)]))),
    // Wall time counts the time the machine gave the thread to others; thread time does not.
    longestTask: {
      wall: Math.max(0, ...tasks.map((t) => t.dur ?? 0)) / 1000,
      cpu: Math.max(0, ...tasks.map((t) => t.tdur ?? t.dur ?? 0)) / 1000,
    },
  };
}

async function trace(chromium, run) {
  const events = [];
  chromium.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const done = new Promise((resolve) => chromium.on('Tracing.tracingComplete', resolve));
  await chromium.send('Tracing.start', {
    categories: 'devtools.timeline,disabled-by-default-devtools.timeline.frame,toplevel',
    transferMode: 'ReportEvents',
  });
  await run();
  await chromium.send('Tracing.end');
  await done;
  return events;
}

const stats = (list) =>
  `p50 ${fixed(percentile(list, 50))} ms, p95 ${fixed(percentile(list, 95))} ms, p99 ${fixed(percentile(list, 99))} ms, max ${fixed(Math.max(...list))} ms`;

async function measure(chromium, label) {
  const { page } = chromium;
  await page.evaluate('window.__perf.busy.length = 0; window.__perf.frames.length = 0; window.__perf.recording = true');
  const events = await trace(chromium, () => new Promise((r) => setTimeout(r, SECONDS * 1000)));
  const data = await page.evaluate(
    '(() => { window.__perf.recording = false; return { busy: window.__perf.busy, frames: window.__perf.frames, long: window.__perf.long() }; })()',
  );
  const work = perFrame(data.frames, data.busy);
  const gaps = data.frames.slice(1).map((t, i) => t - data.frames[i]);
  const traced = traceFrames(events);
  console.log(`\n${label}`);
  console.log(`  frames: ${data.frames.length} in ${SECONDS} s; frame interval ${stats(gaps)}`);
  console.log(`  main-thread time per frame, Performance API: ${stats(work)}`);
  console.log(`  main-thread time per frame, trace (thread CPU time): ${stats(traced.cpu)} over ${traced.cpu.length} frames`);
  console.log(`  main-thread time per frame, trace (wall time): ${stats(traced.wall)}`);
  console.log(
    `  long animation frames (> 50 ms): ${data.long}; longest main-thread task ${fixed(traced.longestTask.cpu)} ms thread time, ` +
      `${fixed(traced.longestTask.wall)} ms wall time`,
  );
}

const target = await startProgramTarget();
const level = (channel, time) => -48 + 45 * Math.abs(Math.sin(time / 400 + channel * 0.7));
for (let i = 0; i < DEVICES; i++) await target.addDevice(simulatedDevice({ rate: RATE, level }));
const chromium = await launchBareChromium(WIDE);
try {
  const { page } = chromium;
  await page.send('Page.enable');
  if (SLOWDOWN !== 1) await page.send('Emulation.setCPUThrottlingRate', { rate: SLOWDOWN });
  await page.send('Page.addScriptToEvaluateOnNewDocument', {
    source: `localStorage.setItem('vl.help.seen', '1'); ${wrapSocketMessages.toString()}; (${instrument.toString()})();`,
  });
  await page.send('Page.navigate', { url: `${target.baseUrl}/` });
  await page.waitFor("document.readyState === 'complete' && document.getElementById('splash') === null");
  await page.evaluate("document.querySelector('.overview-row').click()");
  await page.waitFor(`document.querySelectorAll('.channel-strip').length === ${8 * DEVICES}`);
  await new Promise((r) => setTimeout(r, 1000));
  const load = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
  console.log(`${DEVICES} devices × ${RATE} datagrams/s, viewport ${WIDE.width}×${WIDE.height}, ${SECONDS} s per view, ` +
    `CPU slowdown ${SLOWDOWN}×, ${availableParallelism()} CPUs, load average ${load}`);
  await measure(chromium, `Overview (${DEVICES} tiles, ${8 * DEVICES} strips)`);
  await page.evaluate("document.querySelectorAll('.device-row')[1].click()");
  await page.waitFor("document.querySelectorAll('.channel-strip').length === 8");
  await new Promise((r) => setTimeout(r, 1000));
  await measure(chromium, 'Device view (8 strips) with the device panel');
} finally {
  await chromium.close();
  await target.stop();
}
