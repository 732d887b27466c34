// The programs the screen checks run against: the stand-in of this folder (a web server for
// frontend/dist with simulated devices behind its WebSocket), and the real program with simulated
// devices in network namespaces (the lab of tests/net, through support/harness_target.mjs).
// Each screen check runs once per target kind of `targetKinds`: VLZ_BROWSER_TARGETS names them
// ("stand-in", "program", comma-separated); by default the stand-in, and the program too when this
// machine can run the lab (root, avahi-daemon installed, a policy-rc.d that keeps it from starting,
// the program built at VLZ_PROGRAM or build/debug/src/app/vl-zaderivezu).
// Every check talks to a target through the same few operations:
//   baseUrl                       where the page is loaded from (the program's LAN address)
//   loopbackUrl                   the same program on 127.0.0.1 (the desktop window's socket goes there)
//   lanAddress                    the selected interface's IPv4 address
//   chromium                      the Chromium launcher to use (one inside the lab's namespace)
//   addDevice(device) → { address, name }   a device comes online (DNS-SD and MONITORING)
//   silence(address), resume(address)
//   hush()                        (stand-in only) its clients hear nothing more, their sockets left open
//   setDeviceChannel(address, i, fields)  the device reports new channel values (overload, pdb, …)
//   setDeviceLevel(address, dB)   every channel's meter peaks at dB (null: no reading)
//   controlPackets(address)       CONTROL datagrams the device received so far, as byte arrays
//   linkDown(), linkUp()          the selected interface's link goes down (its devices with it), and up again
//   restart()                     the program stops and starts again (its saved state kept)
//   goAway(), comeBack()          the program becomes unreachable, and reachable again
//   stop()
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { startAppServer } from './app_server.mjs';
import { distDir, repoRoot } from './harness.mjs';
import { StandInProgram } from './stand_in_program.mjs';

export const SELECTED_INTERFACE = { name: 'veth-app', ip: '10.231.1.1', mac: '02:00:00:00:01:01', is_up: true, is_loopback: false };
export const DECOY_INTERFACE = { name: 'veth-decoy', ip: '10.231.2.1', mac: '02:00:00:00:02:01', is_up: true, is_loopback: false };
const LOOPBACK = { name: 'lo', ip: '127.0.0.1', mac: null, is_up: true, is_loopback: true };

export const programPath = process.env.VLZ_PROGRAM || join(repoRoot, 'build', 'debug', 'src', 'app', 'vl-zaderivezu');

/** What the lab needs of a machine (tests/net/netlab/safety.py checks the rest, and refuses). */
function labRunsHere() {
  return (
    process.getuid?.() === 0 &&
    existsSync('/usr/sbin/avahi-daemon') &&
    existsSync('/usr/sbin/policy-rc.d') &&
    existsSync(programPath)
  );
}

export const targetKinds = process.env.VLZ_BROWSER_TARGETS
  ? process.env.VLZ_BROWSER_TARGETS.split(',').map((kind) => kind.trim())
  : ['stand-in', ...(labRunsHere() ? ['program'] : [])];

let nextDevice = 2;

/** A unique device on the selected network, as the simulator would announce it. */
export function simulatedDevice(overrides = {}) {
  const n = nextDevice++;
  return { address: `10.231.1.${n}`, name: `mk8-${(0xa1b200 + n).toString(16)}`, ...overrides };
}

async function startStandIn() {
  const activeInterface = SELECTED_INTERFACE.name;
  const work = await mkdtemp(join(tmpdir(), 'vlz-stand-in-'));
  const namesFile = join(work, 'channel_names.json');
  const interfaces = [LOOPBACK, SELECTED_INTERFACE, DECOY_INTERFACE];
  let program = new StandInProgram({ interfaces, activeInterface, namesFile });
  let server = await startAppServer({ distDir, program });
  const port = new URL(server.baseUrl).port;
  const added = new Map();

  return {
    kind: 'stand-in',
    baseUrl: server.baseUrl,
    loopbackUrl: server.baseUrl,
    lanAddress: SELECTED_INTERFACE.ip,
    get program() {
      return program;
    },
    async addDevice(device) {
      added.set(device.address, device);
      program.addDevice(device);
      return { address: device.address, name: device.name };
    },
    silence: (address) => program.silence(address),
    hush: () => program.hush(),
    resume: (address) => program.resume(address),
    setDeviceChannel(address, index, fields) {
      const device = program.devices.get(address);
      Object.assign(device.channels[index], fields);
    },
    setDeviceLevel(address, db) {
      program.devices.get(address).level = () => db;
    },
    controlPackets: async (address) => program.control.filter((p) => p.address === address).map((p) => p.bytes),
    linkDown: () => program.setLink(SELECTED_INTERFACE.name, false),
    linkUp: () => program.setLink(SELECTED_INTERFACE.name, true),
    goAway: async () => server.goAway(),
    comeBack: async () => server.accept(),
    async restart() {
      program.stop();
      await server.stop();
      program = new StandInProgram({ interfaces, activeInterface, namesFile });
      server = await startAppServer({ distDir, program, port: Number(port) });
      for (const device of added.values()) program.addDevice(device);
    },
    async stop() {
      program.stop();
      await server.stop();
      await rm(work, { recursive: true, force: true });
    },
  };
}

export async function startProgramTarget(kind = 'stand-in') {
  if (kind === 'program') {
    const { startHarnessTarget } = await import('./harness_target.mjs');
    return startHarnessTarget(programPath);
  }
  if (kind !== 'stand-in') throw new Error(`no browser-check target "${kind}"`);
  return startStandIn();
}

/** Registers one test per target kind, named after the kind, each with a target of its own. */
export function testOnEachTarget(name, options, run) {
  for (const kind of targetKinds) {
    test(`${name} [${kind}]`, options, async (t) => {
      const target = await startProgramTarget(kind);
      try {
        await run(target, t);
      } finally {
        await target.stop();
      }
    });
  }
}

/**
 * Registers one test on the stand-in alone, named after it, with a target of its own: for what only
 * the stand-in can do, or what the program behind the page changes nothing of. Skipped when the
 * stand-in is not a target.
 */
export function testOnStandIn(name, options, run) {
  test(`${name} [stand-in]`, { ...options, skip: !targetKinds.includes('stand-in') && 'the stand-in is not a target' }, async (t) => {
    const target = await startProgramTarget('stand-in');
    try {
      await run(target, t);
    } finally {
      await target.stop();
    }
  });
}
