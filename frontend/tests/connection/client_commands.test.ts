import { describe, expect, it } from 'vitest';
import type { ClientCommand } from '../../src/connection/client_command';
import { clientCommands, type ClientCommands } from '../../src/connection/client_commands';

const STATE = { power: true, pdb: -32768, phantom: true, pad: false, phase: false, lfcut: 2, link_id: 3, bypass: false, pot_min_pdb: 0, pot_max_pdb: 15360 };

describe('client commands', () => {
  // The text each verb puts on the wire: its own action, then the payload as the program reads it.
  it.each<[string, (c: ClientCommands) => void, string]>([
    ['setInterface', (c) => c.setInterface({ name: 'eth0' }), '{"action":"set_interface","payload":{"name":"eth0"}}'],
    [
      'setChannel',
      (c) => c.setChannel({ address: '10.0.0.7', channel: 2, state: STATE }),
      '{"action":"set_channel","payload":{"address":"10.0.0.7","channel":2,"state":{"power":true,"pdb":-32768,"phantom":true,' +
        '"pad":false,"phase":false,"lfcut":2,"link_id":3,"bypass":false,"pot_min_pdb":0,"pot_max_pdb":15360}}}',
    ],
    [
      'setPotRange',
      (c) => c.setPotRange({ address: '10.0.0.7', channel: 4, min_db: 20, max_db: 50 }),
      '{"action":"set_pot_range","payload":{"address":"10.0.0.7","channel":4,"min_db":20,"max_db":50}}',
    ],
    ['setFs', (c) => c.setFs({ address: '10.0.0.7', fs: 2 }), '{"action":"set_fs","payload":{"address":"10.0.0.7","fs":2}}'],
    ['setLed', (c) => c.setLed({ address: '10.0.0.7', led: 70 }), '{"action":"set_led","payload":{"address":"10.0.0.7","led":70}}'],
    ['setPotLock', (c) => c.setPotLock({ address: '10.0.0.7', locked: true }), '{"action":"set_pot_lock","payload":{"address":"10.0.0.7","locked":true}}'],
    ['setMref', (c) => c.setMref({ address: '10.0.0.7', index: 1, value: -1536 }), '{"action":"set_mref","payload":{"address":"10.0.0.7","index":1,"value":-1536}}'],
    [
      'setChannelName',
      (c) => c.setChannelName({ device_name: 'mk8-0a1b2c', channel: 7, name: null }),
      '{"action":"set_channel_name","payload":{"device_name":"mk8-0a1b2c","channel":7,"name":null}}',
    ],
  ])('%s', (_, call, text) => {
    const sent: ClientCommand[] = [];
    call(clientCommands((command) => sent.push(command)));
    expect(sent.map((command) => JSON.stringify(command))).toEqual([text]);
  });

  // The type checker of the tests does the work here: each line marked is a command the program
  // would refuse to read, and must not compile.
  it('admits the payload of each action and nothing else', () => {
    const commands = clientCommands(() => undefined);
    const wire: ClientCommand[] = [
      { action: 'refresh_devices', payload: null },
      { action: 'send_command', payload: { address: '10.0.0.7', data: 'x' } },
      // @ts-expect-error no such action
      { action: 'set_gain', payload: { address: '10.0.0.7' } },
    ];
    // @ts-expect-error set_fs carries the sample-rate code under "fs"
    commands.setFs({ address: '10.0.0.7', rate: 1 });
    // @ts-expect-error set_pot_range needs both limits
    commands.setPotRange({ address: '10.0.0.7', channel: 0, min_db: 0 });
    // @ts-expect-error a channel name is text or null
    commands.setChannelName({ device_name: 'mk8', channel: 0, name: 3 });
    // @ts-expect-error the state of a channel carries its settings whole
    commands.setChannel({ address: '10.0.0.7', channel: 0, state: { power: true } });
    expect(wire).toHaveLength(3);
  });
});
