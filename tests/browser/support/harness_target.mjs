// The real program as the screen checks' target: one network test lab (tests/net) per target,
// driven through support/lab_bridge.py, with Chromium started inside the lab's app namespace so
// that it reaches the program at its LAN address (http://10.231.1.1:8080) and on loopback.
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const CHROMIUM = process.env.VLZ_CHROMIUM || '/usr/bin/chromium';

/** The MONITORING status word with the overload bits of the given channels (0-3: bits 0-3, 4-7: bits 8-11). */
export function instaWord(overloaded) {
  let word = 0;
  for (const channel of overloaded) word |= 1 << (channel < 4 ? channel : channel + 4);
  return word;
}

function startBridge(program) {
  const args = [join(here, 'lab_bridge.py'), ...(program ? ['--program', program] : [])];
  const child = spawn('/usr/bin/python3', args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const replies = createInterface({ input: child.stdout });
  const waiting = [];
  replies.on('line', (line) => waiting.shift()?.(JSON.parse(line)));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  // Requests go one at a time, in order; the lab answers each with one line.
  let queue = Promise.resolve();
  const request = (cmd, fields = {}) => {
    const reply = queue.then(
      () =>
        new Promise((resolve, reject) => {
          waiting.push((answer) => (answer.ok ? resolve(answer) : reject(new Error(`lab ${cmd}: ${answer.error}`))));
          child.stdin.write(`${JSON.stringify({ cmd, ...fields })}\n`);
          exited.then(() => reject(new Error(`the lab ended during ${cmd}`)));
        }),
    );
    queue = reply.catch(() => undefined);
    return reply;
  };
  return {
    request,
    async close() {
      child.stdin.end(`${JSON.stringify({ cmd: 'quit' })}\n`);
      await exited;
    },
  };
}

export async function startHarnessTarget(program) {
  const bridge = startBridge(program);
  const lab = await bridge.request('ready');
  const work = await mkdtemp(join(tmpdir(), 'vlz-harness-target-'));
  const chromium = join(work, 'chromium-in-app-namespace');
  await writeFile(chromium, `#!/bin/sh\nexec ip netns exec ${lab.netns} ${CHROMIUM} "$@"\n`, { mode: 0o755 });
  const received = new Map();
  const overloaded = new Map();

  return {
    kind: 'program',
    baseUrl: lab.base_url,
    loopbackUrl: lab.loopback_url,
    lanAddress: lab.lan_address,
    chromium,
    async addDevice(device = {}) {
      const { address, name } = await bridge.request('add_device', { rate: device.rate ?? 20 });
      return { address, name };
    },
    silence: (address) => bridge.request('stream', { address, rate: 0 }),
    resume: (address) => bridge.request('stream', { address, rate: 20 }),
    async setDeviceChannel(address, index, fields) {
      const { overload, pdb, ...others } = fields;
      if (Object.keys(others).length > 0) throw new Error(`the lab's devices take overloads and gains only, not ${Object.keys(others)}`);
      const changes = {};
      if (overload !== undefined) {
        const channels = overloaded.get(address) ?? new Set();
        if (overload) channels.add(index);
        else channels.delete(index);
        overloaded.set(address, channels);
        changes.insta = instaWord(channels);
      }
      if (pdb !== undefined) changes.pdb = { [index]: pdb };
      await bridge.request('set', { address, fields: changes });
    },
    setDeviceLevel: (address, db) =>
      bridge.request('set', { address, fields: { mp: Array(8).fill(db === null ? -32768 : Math.round(db * 256)) } }),
    async controlPackets(address) {
      const { packets } = await bridge.request('controls', { address });
      const list = received.get(address) ?? [];
      for (const hex of packets) list.push([...Buffer.from(hex, 'hex')]);
      received.set(address, list);
      return list;
    },
    linkDown: () => bridge.request('link', { up: false }),
    linkUp: () => bridge.request('link', { up: true }),
    restart: () => bridge.request('restart'),
    goAway: () => bridge.request('stop_program'),
    comeBack: () => bridge.request('start_program'),
    async stop() {
      await bridge.close();
      await rm(work, { recursive: true, force: true });
    },
  };
}
