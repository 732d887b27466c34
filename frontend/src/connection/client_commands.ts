// The page's commands as verbs, one per action the page sends: each hands the connection one
// ClientCommand, "action" before "payload", with the payload as the program reads it. Built once
// per page; a command sent while the connection is down is dropped there with a warning.
// Main thread only.
import type { ClientCommand, SendCommand } from './client_command';

type Action = ClientCommand['action'];
type PayloadOf<A extends Action> = Extract<ClientCommand, { action: A }>['payload'];

/** The page never sends refresh_devices or send_command. */
const VERBS = {
  setInterface: 'set_interface',
  setChannel: 'set_channel',
  setPotRange: 'set_pot_range',
  setFs: 'set_fs',
  setLed: 'set_led',
  setPotLock: 'set_pot_lock',
  setMref: 'set_mref',
  setChannelName: 'set_channel_name',
} as const;

export type ClientCommands = { readonly [V in keyof typeof VERBS]: (payload: PayloadOf<(typeof VERBS)[V]>) => void };

export function clientCommands(send: SendCommand): ClientCommands {
  const commands: Record<string, (payload: unknown) => void> = {};
  for (const [verb, action] of Object.entries(VERBS)) commands[verb] = (payload) => send({ action, payload } as ClientCommand);
  return commands as ClientCommands;
}
