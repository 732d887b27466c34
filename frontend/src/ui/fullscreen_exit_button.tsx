// The top row of a view in in-page full screen, in place of its header: the button that leaves
// full screen, which takes focus as the view goes full screen (the button that entered it is gone
// with the header), and while the program is out of reach the disconnected status the header
// would show. A row of its own, so that nothing of the view lies under it. Main thread only.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useConnected } from '../connection/commands_context';
import { DeviceStatus } from '../devices/device_status';
import { MinimiseIcon } from './icons';

export function FullscreenExitButton({ onExit }: { onExit: () => void }) {
  const connected = useConnected();
  const button = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => button.current?.focus(), []);
  return (
    <div class="fullscreen-corner">
      {!connected && <DeviceStatus online={false} connected={false} />}
      <button
        type="button"
        class="icon-btn is-accent"
        title="Exit fullscreen (Esc)"
        aria-label="Exit fullscreen (Esc)"
        ref={button}
        onClick={onExit}
      >
        <MinimiseIcon size={16} />
      </button>
    </div>
  );
}
