// Opening the application's screens against a target (support/program_target.mjs) and watching
// what a page sends: every WebSocket frame the page writes is kept with its time.
import { WebSocket } from 'ws';
import { openBrowser, waitFor } from './harness.mjs';
import { simulatedDevice } from './program_target.mjs';

export const WIDE = { width: 1600, height: 900 };
export const NARROW = { width: 390, height: 844 };

/**
 * A browser on the target's page. `helpSeen` stores vl.help.seen first (so the documentation
 * overlay stays shut); `storage` sets further local-storage keys; `deviceScaleFactor` is the
 * screen's pixel density; `desktop` injects a stand-in
 * of the desktop window's IPC object that records every call in window.__ipcCalls; `loopback`
 * loads the page from the program's loopback address instead of its LAN address; `beforeLoad`
 * is given the browser context before the page loads (to add scripts of its own).
 */
export async function openApp(
  target,
  {
    viewport = WIDE,
    colorScheme = 'light',
    deviceScaleFactor = 1,
    helpSeen = true,
    storage = {},
    desktop = false,
    loopback = false,
    beforeLoad = async () => undefined,
  } = {},
) {
  // The desktop window's socket goes to ws://localhost:8080, whose origin check admits pages of
  // the loopback address; a browser on the LAN loads the program from its LAN address.
  const url = desktop || loopback ? target.loopbackUrl : target.baseUrl;
  const browser = await openBrowser({ viewport, colorScheme, deviceScaleFactor, executablePath: target.chromium });
  const keys = { ...(helpSeen ? { 'vl.help.seen': '1' } : {}), ...storage };
  await browser.context.addInitScript(
    ({ keys, desktop }) => {
      if (!sessionStorage.getItem('vlz-check-seeded')) {
        for (const [key, value] of Object.entries(keys)) localStorage.setItem(key, value);
        sessionStorage.setItem('vlz-check-seeded', '1');
      }
      // Page-clock times of the frames the page sends, free of the automation channel's jitter.
      window.__sentAt = [];
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function timedSend(data) {
        window.__sentAt.push({ at: performance.now(), data: String(data) });
        return send.call(this, data);
      };
      if (desktop) {
        window.__ipcCalls = [];
        window.__VLZ_IPC__ = {
          invoke: async (command, args) => {
            window.__ipcCalls.push({ command, args });
            return null;
          },
        };
      }
    },
    { keys, desktop },
  );
  await beforeLoad(browser.context);
  const sent = [];
  if (desktop && target.kind === 'stand-in') await bridgeDesktopSocket(browser.context, target, sent);
  const page = await browser.context.newPage();
  page.on('websocket', (socket) => {
    socket.on('framesent', (frame) => {
      try {
        sent.push({ at: Date.now(), command: JSON.parse(frame.payload) });
      } catch {
        sent.push({ at: Date.now(), command: null });
      }
    });
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${url}/`);
  return { browser, page, sent, errors, close: () => browser.close() };
}

/**
 * The desktop window always connects to ws://localhost:8080/ws. The real program listens there;
 * the stand-in listens on a port of its own, so the page's socket is carried over to it.
 */
async function bridgeDesktopSocket(context, target, sent) {
  await context.routeWebSocket('ws://localhost:8080/ws', (route) => {
    const upstream = new WebSocket(`${target.baseUrl.replace(/^http/, 'ws')}/ws`);
    const waiting = [];
    upstream.on('open', () => waiting.splice(0).forEach((text) => upstream.send(text)));
    upstream.on('message', (data) => route.send(String(data)));
    upstream.on('close', () => route.close());
    upstream.on('error', () => route.close());
    route.onMessage((text) => {
      sent.push({ at: Date.now(), command: JSON.parse(String(text)) });
      if (upstream.readyState === WebSocket.OPEN) upstream.send(String(text));
      else waiting.push(String(text));
    });
    route.onClose(() => upstream.close());
  });
}

export const strip = (page, index, scope = page) => scope.locator('.channel-strip').nth(index);

export async function waitForStrips(page, count = 8, scope = page) {
  await waitFor(async () => (await scope.locator('.channel-strip').count()) === count, { what: `${count} channel strips` });
}

/** The commands of one action that a page sent since `from` (an index into `sent`). */
export function commandsOf(sent, action, from = 0) {
  return sent.slice(from).filter((s) => s.command?.action === action);
}

export async function waitForCommand(sent, action, predicate = () => true, from = 0) {
  return waitFor(() => commandsOf(sent, action, from).find((s) => predicate(s.command.payload)), { what: `a ${action} command` });
}

/** A new device on the target, and a browser on the application with that device's strips on screen. */
export async function openAppOnDevice(target, options = {}) {
  const device = await target.addDevice(simulatedDevice());
  const app = await openApp(target, options);
  try {
    await selectDevice(app.page, device.address);
    await waitForStrips(app.page);
  } catch (error) {
    await app.close();
    throw error;
  }
  return { ...app, device };
}

/** Selects a device in the wide layout's list by its address. */
export async function selectDevice(page, address) {
  await page.locator('.device-row', { hasText: address }).click();
  await waitFor(async () => (await page.locator('.device-row.is-selected', { hasText: address }).count()) === 1, { what: `${address} selected` });
}

/** The commands of one action the page sent, with the page's own send times (ms). */
export async function sentInPage(page, action) {
  const frames = await page.evaluate(() => window.__sentAt);
  return frames.map((f) => ({ at: f.at, command: JSON.parse(f.data) })).filter((f) => f.command.action === action);
}

/** Waits until the start-up splash has left the page, so a screenshot shows the application. */
export async function splashGone(page) {
  await page.waitForFunction(() => document.getElementById('splash') === null, null, { timeout: 10_000 });
}
