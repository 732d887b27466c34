// The button that leaves a view's in-page full screen, in the view's corner. Main thread only.
import { MinimiseIcon } from './icons';

export function FullscreenExitButton({ onExit }: { onExit: () => void }) {
  return (
    <button
      type="button"
      class="icon-btn fullscreen-exit is-accent"
      title="Exit fullscreen (Esc)"
      aria-label="Exit fullscreen (Esc)"
      onClick={onExit}
    >
      <MinimiseIcon size={16} />
    </button>
  );
}
