// How the screens reach the page's commands: the one commands object and whether the connection
// is up, each handed down by context, so that no component between the root and a control carries
// them. A component takes the verbs it sends and nothing else. Main thread only.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import type { ClientCommands } from './client_commands';

export const CommandsContext = createContext<ClientCommands | null>(null);
export const ConnectedContext = createContext(false);

export function useConnected(): boolean {
  return useContext(ConnectedContext);
}

/** One verb, connected or not: a command sent while the connection is down is dropped with a warning. */
export function useCommand<V extends keyof ClientCommands>(verb: V): ClientCommands[V] | null {
  return useContext(CommandsContext)?.[verb] ?? null;
}

/**
 * One verb while the connection is up, else null: the program would never hear a command sent
 * now, so the control that sends it shows itself disabled.
 */
export function useConnectedCommand<V extends keyof ClientCommands>(verb: V): ClientCommands[V] | null {
  const command = useCommand(verb);
  return useConnected() ? command : null;
}
