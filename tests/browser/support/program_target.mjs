// The program the screen checks run against: the stand-in of this folder (a web server for
// frontend/dist with simulated devices behind its WebSocket), or, once the network harness offers
// it, the real program with simulated devices in network namespaces (VLZ_BROWSER_TARGET=harness).
// Every check talks to a target through the same few operations:
//   baseUrl                       where the page is loaded from
//   addDevice(spec) → { address, name }   a device comes online (DNS-SD and MONITORING)
//   silence(address), resume(address)
//   setDeviceChannel(address, i, fields)  the device reports new channel values (overload, …)
//   controlPackets(address)       CONTROL datagrams the device received, as byte arrays
//   restart()                     the program stops and starts again (its saved state kept)
//   stop()
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startAppServer } from './app_server.mjs';
import { distDir } from './harness.mjs';
import { StandInProgram } from './stand_in_program.mjs';

export const SELECTED_INTERFACE = { name: 'veth-app', ip: '10.231.1.1', mac: '02:00:00:00:01:01', is_up: true, is_loopback: false };
export const DECOY_INTERFACE = { name: 'veth-decoy', ip: '10.231.2.1', mac: '02:00:00:00:02:01', is_up: true, is_loopback: false };
const LOOPBACK = { name: 'lo', ip: '127.0.0.1', mac: null, is_up: true, is_loopback: true };

export const targetKind = process.env.VLZ_BROWSER_TARGET === 'harness' ? 'harness' : 'stand-in';

let nextDevice = 2;

/** A unique device on the selected network, as the simulator would announce it. */
export function deviceSpec(overrides = {}) {
  const n = nextDevice++;
  return { address: `10.231.1.${n}`, name: `mk8-${(0xa1b200 + n).toString(16)}`, ...overrides };
}

async function startStandIn({ activeInterface = SELECTED_INTERFACE.name } = {}) {
  const work = await mkdtemp(join(tmpdir(), 'vlz-stand-in-'));
  const namesFile = join(work, 'channel_names.json');
  const interfaces = [LOOPBACK, SELECTED_INTERFACE, DECOY_INTERFACE];
  let program = new StandInProgram({ interfaces, activeInterface, namesFile });
  let server = await startAppServer({ distDir, program });
  const port = new URL(server.baseUrl).port;
  const specs = new Map();

  return {
    kind: 'stand-in',
    baseUrl: server.baseUrl,
    get program() {
      return program;
    },
    async addDevice(spec) {
      specs.set(spec.address, spec);
      program.addDevice(spec);
      return { address: spec.address, name: spec.name };
    },
    silence: (address) => program.silence(address),
    resume: (address) => program.resume(address),
    setDeviceChannel(address, index, fields) {
      const device = program.devices.get(address);
      Object.assign(device.channels[index], fields);
    },
    setDeviceLevel(address, level) {
      program.devices.get(address).level = level;
    },
    controlPackets: (address) => program.control.filter((p) => p.address === address).map((p) => p.bytes),
    async restart() {
      program.stop();
      await server.stop();
      program = new StandInProgram({ interfaces, activeInterface, namesFile });
      server = await startAppServer({ distDir, program, port: Number(port) });
      for (const spec of specs.values()) program.addDevice(spec);
    },
    async stop() {
      program.stop();
      await server.stop();
      await rm(work, { recursive: true, force: true });
    },
  };
}

export async function startProgramTarget(options = {}) {
  if (targetKind === 'harness') {
    const { startHarnessTarget } = await import('./harness_target.mjs');
    return startHarnessTarget(options);
  }
  return startStandIn(options);
}
