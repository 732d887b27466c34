// Renders into a fresh container of the happy-dom document and finds elements in it.
import { options, render, type ComponentChild } from 'preact';
import { act } from 'preact/test-utils';
import { clientCommands, type ClientCommands } from '../../src/connection/client_commands';
import { CommandsContext, ConnectedContext } from '../../src/connection/commands_context';

export function mount(node: ComponentChild): { container: HTMLElement; rerender(node: ComponentChild): void; unmount(): void } {
  const container = document.createElement('div');
  document.body.appendChild(container);
  act(() => render(node, container));
  return {
    container,
    rerender: (next) => act(() => render(next, container)),
    unmount: () => {
      act(() => render(null, container));
      container.remove();
    },
  };
}

export function byText(root: ParentNode, selector: string, text: string): HTMLElement {
  const found = [...root.querySelectorAll<HTMLElement>(selector)].find((e) => e.textContent === text);
  if (!found) throw new Error(`no ${selector} reading ${JSON.stringify(text)}`);
  return found;
}

export function click(element: Element): void {
  act(() => {
    (element as HTMLElement).click();
  });
}

/** Sets an input's text as typing does and fires its input event. */
export function type(input: HTMLInputElement, text: string): void {
  act(() => {
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/**
 * Waits, outside act(), for `find` to find what a render the page scheduled draws: microtasks
 * only, so nothing that waits for the next frame or a timer has run yet.
 */
export async function shown<T>(find: () => T | null): Promise<T> {
  for (let turn = 0; turn < 20; turn++) {
    const found = find();
    if (found) return found;
    await Promise.resolve();
  }
  throw new Error('nothing drawn after the scheduled render');
}

export function fire(element: Element, event: Event): void {
  act(() => {
    element.dispatchEvent(event);
  });
}

export interface SentCommand {
  action: string;
  payload: Record<string, unknown>;
}

/** The page's commands over a sender that keeps each command as the socket would carry it. */
export function recordingCommands(): { commands: ClientCommands; sent: SentCommand[] } {
  const sent: SentCommand[] = [];
  return { commands: clientCommands((command) => sent.push(command as SentCommand)), sent };
}

/** `node` under the commands and the connection state, as the application root hands them down. */
export function withCommands(node: ComponentChild, commands: ClientCommands, connected = true): ComponentChild {
  return (
    <CommandsContext.Provider value={commands}>
      <ConnectedContext.Provider value={connected}>{node}</ConnectedContext.Provider>
    </CommandsContext.Provider>
  );
}

/** Counts the drawings of the function components called `name` until `stop`. */
export function countDraws(name: string): { readonly count: number; stop(): void } {
  const before = options.diffed;
  let count = 0;
  options.diffed = (vnode) => {
    if (typeof vnode.type === 'function' && vnode.type.name === name) count += 1;
    before?.(vnode);
  };
  return {
    get count() {
      return count;
    },
    stop: () => void (options.diffed = before),
  };
}
