// One device in the overview: a header that can be dragged onto another tile to swap the two (or
// whose grip button moves the tile with the arrow keys), and a body with the device's live strips
// scaled to fit. The tile reads the device from the
// store and draws again only when what its header or body shows changes. Main thread only.
import { useConnected } from '../connection/commands_context';
import type { DeviceRecord } from '../store/records';
import { useDevice } from '../store/use_page_store';
import { ChannelRack } from '../strip/channel_rack';
import { FitScale } from '../ui/fit_scale';
import { GripIcon } from '../ui/icons';
import { memo } from '../ui/memo';
import { ProductIcon } from '../ui/product_icon';
import { StatusDot } from '../ui/status_dot';
import { TILE_COLUMNS } from './overview_paging';
import { displayName, hasChannels, needsFirmwareUpgrade, productInfo } from './product_info';

/** Where the drag image is held: 24 px from the tile's left edge and 16 px from its top. */
const DRAG_IMAGE_OFFSET = { x: 24, y: 16 };

export interface TileDrag {
  dragged: string | null;
  target: string | null;
  start(name: string, event: DragEvent): void;
  over(name: string, event: DragEvent): void;
  leave(name: string, event: DragEvent): void;
  drop(name: string, event: DragEvent): void;
  end(): void;
  /** Swaps the named tile with the one `step` places away in the order, as a drop would; `label` is what the tile is called. */
  move(name: string, step: number, label: string): void;
}

/** How far an arrow key moves a tile in the order: to the tile beside it, or above or below it. */
const MOVE_STEPS: Readonly<Record<string, number>> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -TILE_COLUMNS, ArrowDown: TILE_COLUMNS };

export interface OverviewTileProps {
  address: string;
  aliases: Readonly<Record<string, string>>;
  locked: boolean;
  getChannelName(deviceName: string | null | undefined, channel: number): string | null;
  drag: TileDrag;
}

function tileBody(device: DeviceRecord, props: OverviewTileProps) {
  if (needsFirmwareUpgrade(device)) return <p class="tile-message amber">Firmware upgrade required</p>;
  if (hasChannels(device)) {
    return (
      <FitScale>
        <ChannelRack address={device.address} locked={props.locked} getChannelName={props.getChannelName} />
      </FitScale>
    );
  }
  return <p class="tile-message faded">{device.online ? 'No channels' : 'Not broadcasting'}</p>;
}

export const OverviewTile = memo(OverviewTileView);

function OverviewTileView(props: OverviewTileProps) {
  const { drag } = props;
  const connected = useConnected();
  const device = useDevice(props.address, (d) => [
    d?.online,
    d?.device_name,
    productInfo(d?.product_id).label,
    needsFirmwareUpgrade(d),
    hasChannels(d),
  ]);
  if (!device) return null;
  const info = productInfo(device.product_id);
  const name = typeof device.device_name === 'string' && device.device_name !== '' ? device.device_name : null;
  const highlighted = name !== null && drag.target === name && drag.dragged !== null && drag.dragged !== name;
  const classes = ['overview-tile'];
  if (name !== null && drag.dragged === name) classes.push('is-dragged');
  if (highlighted) classes.push('is-drop-target');
  return (
    <div
      class={classes.join(' ')}
      data-device={device.address}
      onDragOver={name === null ? undefined : (event) => drag.over(name, event)}
      onDragLeave={name === null ? undefined : (event) => drag.leave(name, event)}
      onDrop={name === null ? undefined : (event) => drag.drop(name, event)}
    >
      <div
        class={`tile-header${name !== null ? ' is-draggable' : ''}`}
        draggable={name !== null}
        title={name !== null ? 'Drag to reorder this device' : undefined}
        onDragStart={
          name === null
            ? undefined
            : (event) => {
                const tile = (event.currentTarget as HTMLElement).parentElement;
                if (tile && event.dataTransfer) event.dataTransfer.setDragImage(tile, DRAG_IMAGE_OFFSET.x, DRAG_IMAGE_OFFSET.y);
                drag.start(name, event);
              }
        }
        onDragEnd={() => drag.end()}
      >
        {name !== null && (
          <button
            type="button"
            class="tile-grip"
            aria-label={`Move ${displayName(device, props.aliases)}`}
            title="Move with the arrow keys"
            aria-keyshortcuts="ArrowLeft ArrowRight ArrowUp ArrowDown"
            onKeyDown={(event) => {
              const step = MOVE_STEPS[event.key];
              if (step === undefined) return;
              event.preventDefault();
              drag.move(name, step, displayName(device, props.aliases));
            }}
          >
            <GripIcon size={14} class="faded" />
          </button>
        )}
        <StatusDot online={device.online} disconnected={!connected} />
        <ProductIcon icon={info.icon} size={14} class="accent" />
        <span class="tile-name">{displayName(device, props.aliases)}</span>
        <span class="tile-model">{info.label}</span>
      </div>
      <div class="tile-body console-bg">{tileBody(device, props)}</div>
    </div>
  );
}
