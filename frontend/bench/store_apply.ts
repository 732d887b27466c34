// How much decoding and applying one DeviceOnline costs the page, against the JSON.parse of the
// same frame. The program sends a DeviceOnline for every MONITORING packet, so the page must keep
// up with the parser: checking and copying the frame of an 8-channel device and applying it to a
// store of 16 devices should cost no more than parsing it. Both are timed side by side in one run,
// in alternating rounds; the medians are compared. The logger runs at "warn", as a user silences
// the per-packet info lines.
import { performance } from 'node:perf_hooks';
import { decodeServerMessage } from '../src/connection/decode_server_message';
import { applyServerMessage } from '../src/store/apply_server_message';
import { initialClientState } from '../src/store/client_state';
import { createLocalControls } from '../src/store/local_controls';
import { messageEffects, type StoreEnv } from '../src/store/message_effects';
import type { ServerMessage } from '../src/store/records';
import { createClientLog } from '../src/ground/client_log';
import { guardStorage } from '../src/ground/storage';
import { device, wireDevice } from '../tests/support/records';
import { MemoryStorage } from '../tests/support/memory_storage';

const DEVICES = 16;
const ROUNDS = 41;
const OPS_PER_ROUND = 20_000;

const nowhere = () => undefined;
const env: StoreEnv = {
  controls: createLocalControls(),
  log: createClientLog({
    storage: guardStorage(() => new MemoryStorage({ VL_LOG_LEVEL: 'warn' })),
    console: { log: nowhere, debug: nowhere, warn: nowhere, error: nowhere },
    now: Date.now,
  }),
};

const records = Array.from({ length: DEVICES }, (_, i) => device(`10.0.0.${i + 1}`, `mk8-0000${i.toString(16).padStart(2, '0')}`));
const store = applyServerMessage(initialClientState, { type: 'DeviceList', payload: records });
const frame = JSON.stringify({ type: 'DeviceOnline', payload: wireDevice(device('10.0.0.7', 'mk8-000006')) });
const parsed: unknown = JSON.parse(frame);

/** Decodes the parsed frame and applies it as the page does. */
function decodeAndApply(): number {
  const decoded = decodeServerMessage(parsed);
  if (!decoded.ok) throw new Error(decoded.error);
  const message: ServerMessage = decoded.message;
  const next = applyServerMessage(store, message);
  messageEffects(store, next, message, env);
  return next.devices['10.0.0.7'].channels.length;
}

let sink = 0;

function timeParse(): number {
  const start = performance.now();
  for (let i = 0; i < OPS_PER_ROUND; i++) sink += JSON.parse(frame).payload.port;
  return ((performance.now() - start) * 1000) / OPS_PER_ROUND;
}

function timeApply(): number {
  const start = performance.now();
  for (let i = 0; i < OPS_PER_ROUND; i++) sink += decodeAndApply();
  return ((performance.now() - start) * 1000) / OPS_PER_ROUND;
}

const median = (values: number[]) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Warm both paths up before measuring.
timeParse();
timeApply();
const parse: number[] = [];
const apply: number[] = [];
for (let round = 0; round < ROUNDS; round++) {
  if (round % 2 === 0) {
    parse.push(timeParse());
    apply.push(timeApply());
  } else {
    apply.push(timeApply());
    parse.push(timeParse());
  }
}

const parseUs = median(parse);
const applyUs = median(apply);
const ratio = applyUs / parseUs;
console.log(`frame: DeviceOnline of an 8-channel device, ${frame.length} bytes; store of ${DEVICES} devices`);
console.log(`JSON.parse of the frame:        ${parseUs.toFixed(2)} µs (reference)`);
console.log(`decode and apply (DeviceOnline): ${applyUs.toFixed(2)} µs`);
console.log(`ratio decode and apply / parse: ${ratio.toFixed(2)} (budget 1.00)${ratio <= 1 ? '' : '  OVER BUDGET'}`);
process.exitCode = ratio <= 1 ? 0 : 1;
