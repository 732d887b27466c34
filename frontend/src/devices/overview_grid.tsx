// The overview: every device as a tile, four to a page, in the user's tile order; a tile's header
// dragged onto another tile swaps the two in that order. In full screen the overview covers the
// page; leaving it gives focus back to its full-screen button. Main thread only.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useConnected } from '../connection/commands_context';
import type { DeviceEntry } from '../store/device_order';
import { useCover } from '../ui/cover';
import { FullscreenExitButton } from '../ui/fullscreen_exit_button';
import { ChevronLeftIcon, ChevronRightIcon, MaximiseIcon } from '../ui/icons';
import { usePageFullscreen } from '../ui/page_fullscreen';
import { DeviceStatus } from './device_status';
import { OverviewTile, type TileDrag } from './overview_tile';
import { pageCount, pageSlice, shownPage, TILES_PER_PAGE } from './overview_paging';
import { deviceCountText } from './product_info';

export interface OverviewGridProps {
  devices: readonly DeviceEntry[];
  applyOrder(devices: readonly DeviceEntry[]): DeviceEntry[];
  swap(devices: readonly DeviceEntry[], a: string, b: string): void;
  aliases: Readonly<Record<string, string>>;
  isLocked(deviceName: string | null | undefined): boolean;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
}

/** What a screen reader hears when a tile is moved by key. */
export function tileMovedText(label: string, index: number, count: number): string {
  return `${label} moved to place ${index + 1} of ${count}`;
}

/**
 * What the tiles do when dragged or moved by key. A key move swaps the tile with its neighbour in
 * `ordered`, shows the page it lands on, keeps focus on its grip and announces its new place.
 */
function useTileDrag(
  onSwap: (a: string, b: string) => void,
  ordered: readonly DeviceEntry[],
  showPage: (page: number) => void,
  announce: (text: string) => void,
): TileDrag {
  const [dragged, setDragged] = useState<string | null>(null);
  const [target, setTarget] = useState<string | null>(null);
  const swap = useRef(onSwap);
  swap.current = onSwap;
  const latest = useRef({ ordered, showPage, announce });
  latest.current = { ordered, showPage, announce };
  const moved = useRef<string | null>(null);
  useLayoutEffect(() => {
    const address = moved.current;
    moved.current = null;
    if (address !== null) document.querySelector<HTMLElement>(`.overview-tile[data-device="${CSS.escape(address)}"] .tile-grip`)?.focus();
  });
  const actions = useMemo(
    () => ({
      start(name: string, event: DragEvent) {
        if (event.dataTransfer) {
          event.dataTransfer.setData('text/plain', name);
          event.dataTransfer.effectAllowed = 'move';
        }
        setDragged(name);
      },
      over(name: string, event: DragEvent) {
        event.preventDefault();
        if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
        setTarget(name);
      },
      leave(name: string, event: DragEvent) {
        const into = event.relatedTarget as Node | null;
        if (into && (event.currentTarget as Node).contains(into)) return;
        setTarget((current) => (current === name ? null : current));
      },
      drop(name: string, event: DragEvent) {
        event.preventDefault();
        setTarget(null);
        const carried = event.dataTransfer?.getData('text/plain') ?? '';
        if (carried !== '' && carried !== name) {
          swap.current(carried, name);
          setDragged(null);
        }
      },
      end() {
        setTarget(null);
        setDragged(null);
      },
      move(name: string, step: number, label: string) {
        const list = latest.current.ordered;
        const from = list.findIndex((device) => device.device_name === name);
        const other = list[from + step]?.device_name;
        if (from < 0 || !other) return;
        swap.current(name, other);
        moved.current = list[from].address;
        latest.current.showPage(Math.floor((from + step) / TILES_PER_PAGE) + 1);
        latest.current.announce(tileMovedText(label, from + step, list.length));
      },
    }),
    [],
  );
  return useMemo(() => ({ dragged, target, ...actions }), [dragged, target, actions]);
}

export function OverviewGrid(props: OverviewGridProps) {
  const { devices, applyOrder, swap } = props;
  const ordered = useMemo(() => applyOrder(devices), [applyOrder, devices]);
  const [chosenPage, setChosenPage] = useState(1);
  const count = pageCount(ordered.length);
  const page = shownPage(chosenPage, ordered.length);
  // Fewer pages than the one shown: the last page becomes the chosen one.
  useEffect(() => {
    if (page !== chosenPage) setChosenPage(page);
  }, [page, chosenPage]);
  const fullscreen = usePageFullscreen();
  const view = useRef<HTMLElement>(null);
  const fullscreenButton = useRef<HTMLButtonElement>(null);
  useCover(view, { active: fullscreen.on, returnTo: fullscreenButton });
  const connected = useConnected();
  const [movedText, setMovedText] = useState('');
  const drag = useTileDrag((a, b) => swap(devices, a, b), ordered, setChosenPage, setMovedText);
  const tiles = pageSlice(ordered, page);

  return (
    <section class={`overview${fullscreen.on ? ' is-fullscreen' : ''}`} aria-label="Overview" ref={view}>
      {fullscreen.on && <FullscreenExitButton onExit={fullscreen.exit} />}
      {!fullscreen.on && (
        <header class="overview-header">
          <div>
            <h1 class="view-title">Overview</h1>
            <div class="view-subtitle">
              {deviceCountText(ordered.length)}
              {count > 1 && ` · Page ${page} / ${count}`}
            </div>
          </div>
          <div class="device-view-actions">
            <button
              type="button"
              class="icon-btn"
              title="Fullscreen this Overview"
              aria-label="Fullscreen this Overview"
              ref={fullscreenButton}
              onClick={fullscreen.toggle}
            >
              <MaximiseIcon size={16} />
            </button>
            {!connected && <DeviceStatus online={false} connected={false} />}
          </div>
        </header>
      )}
      {ordered.length === 0 ? (
        <div class="overview-empty console-bg">No devices to display.</div>
      ) : (
        <div class="overview-body console-bg">
          {tiles.map((device) => (
            <OverviewTile
              key={device.address}
              address={device.address}
              aliases={props.aliases}
              locked={props.isLocked(device.device_name)}
              getChannelName={props.getChannelName}
              drag={drag}
            />
          ))}
        </div>
      )}
      {count > 1 && (
        <nav class="overview-pager" aria-label="Pages">
          <button
            type="button"
            class="icon-btn"
            aria-label="Previous page"
            title="Previous page"
            disabled={page <= 1}
            onClick={() => setChosenPage(page - 1)}
          >
            <ChevronLeftIcon size={16} />
          </button>
          <span class="overview-pager-text">{`Page ${page} / ${count}`}</span>
          <button
            type="button"
            class="icon-btn"
            aria-label="Next page"
            title="Next page"
            disabled={page >= count}
            onClick={() => setChosenPage(page + 1)}
          >
            <ChevronRightIcon size={16} />
          </button>
        </nav>
      )}
      <div class="visually-hidden" role="status" aria-live="polite">
        {movedText}
      </div>
    </section>
  );
}
