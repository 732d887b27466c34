// One channel strip: power, 48 V, +20 dB, high-pass, phase, the gain fader with its level meter,
// the gain read-out and the link button. Every edit leaves as one set_channel command carrying
// the channel's whole state; the strip shows what the server echoes, with short local holds so
// the controls do not jump while a gesture and its echo are under way. Main thread only.
import { useContext } from 'preact/hooks';
import type { ClientCommands } from '../connection/client_commands';
import { LevelMeter } from '../meter/level_meter';
import { ClipLatchContext } from '../meter/use_clip_latch';
import type { TrackRef } from '../meter/use_rack_meters';
import { channelControl, STEP_HOLD_MS } from '../store/local_controls';
import { LocalControlsContext, useControlValue } from '../store/use_control_value';
import { useDevice } from '../store/use_page_store';
import { memo } from '../ui/memo';
import { useThrottle } from '../ui/throttle';
import { Fader } from './fader';
import {
  channelLabel,
  commandState,
  gainPosition,
  gainText,
  highPassLabel,
  highPassName,
  nextHighPass,
  offPosition,
  stripChannel,
  wheelStep,
  type ChannelChange,
  type StripChannel,
} from './strip_rules';

/** What the rack does for its strips. */
export interface StripRack {
  /** Holds the channel's gain at a fader position, and its followers' with it: until released, or for `forMs`. */
  holdGain(index: number, position: number, forMs?: number): void;
  releaseGain(index: number): void;
  /** The link button's next master. */
  nextLink(index: number, shownLinkId: number): number;
  /** Takes the canvas of the channel's meter track. */
  meterTrack(index: number): TrackRef;
}

/** The strip's place and the device's state; the strip reads its channel from the store. */
export interface ChannelStripProps {
  index: number;
  address: string;
  /** Null while nothing can be sent: the strip's controls are then disabled. */
  setChannel: ClientCommands['setChannel'] | null;
  /** The device is not online, or the program is out of reach. */
  stalled: boolean;
  /** The meter's graduation range in dB. */
  meterRange: number;
  locked: boolean;
  customName: string | null;
  rack: StripRack;
}

const LOCKED = 'Device locked';

// Monitoring rebuilds the records many times a second; a strip draws again only when a value it
// shows changes: its channel's settings (not its meter readings) and its clip latch.
export const ChannelStrip = memo(ChannelStripView);

function ChannelStripView(props: ChannelStripProps) {
  const { index, address, locked, setChannel, rack } = props;
  const { isClipped, clearClip } = useContext(ClipLatchContext);
  const record = useDevice(address, (d) => [...Object.values(stripChannel(d?.channels?.[index], index)), isClipped(address, index)]);
  const channel: StripChannel = stripChannel(record?.channels?.[index], index);
  const controls = useContext(LocalControlsContext);
  const potMin = channel.pot_min_pdb;
  const potMax = channel.pot_max_pdb;
  const gainControl = channelControl('pdb', index);

  const position = useControlValue(address, gainControl, channel.pdb, (pdb) => gainPosition(pdb, potMin));
  const lfcut = useControlValue(address, channelControl('lfcut', index), channel.lfcut);
  const linkId = useControlValue(address, channelControl('link_id', index), channel.link_id);
  const linked = linkId !== index;

  /** The gain a command carries beside another change: the echoed or stored gain, not a held one. */
  const stateGain = () => gainPosition(controls.settled(address, gainControl, channel.pdb), potMin);
  // Built anew on every render: the throttle's trailing send uses the latest, with the strip's
  // state of that moment.
  const sendChange = (change: ChannelChange) => {
    if (locked || !setChannel) return;
    const state = commandState(channel, { gain: stateGain(), lfcut, linkId }, change);
    setChannel({ address, channel: index, state });
  };
  const sendGain = useThrottle((pdb: number) => sendChange({ pdb }));

  const readOnly = locked || !setChannel;
  const faderDisabled = !channel.power || linked || readOnly;
  const label = props.customName ?? channelLabel(index);
  const text = gainText(position, potMin, potMax, false);
  let faderTitle = `${text} dB`;
  if (locked) faderTitle = LOCKED;
  else if (linked) faderTitle = `Linked to CH ${linkId + 1} — gain follows that channel`;

  /** `name` is what a screen reader calls the button: it holds the visible text, then the channel. */
  const button = (text: string, name: string, lit: boolean, title: string, onClick: () => void) => (
    <button
      type="button"
      class={`channel-btn${lit ? ' is-active' : ''}`}
      aria-pressed={lit}
      aria-label={`${name}, ${label}`}
      disabled={readOnly}
      title={locked ? LOCKED : title}
      onClick={onClick}
    >
      {text}
    </button>
  );

  return (
    <div class={`channel-strip${channel.power ? '' : ' is-unpowered'}`}>
      <button
        type="button"
        class={`channel-btn channel-power${channel.power ? ' is-active' : ''}`}
        aria-pressed={channel.power}
        aria-label={`Power, ${label}`}
        disabled={readOnly}
        title={
          locked
            ? `${LOCKED} — ${label}`
            : props.customName
              ? `Channel Power — ${channelLabel(index)} (${props.customName})`
              : 'Channel Power'
        }
        onClick={() => sendChange({ power: !channel.power })}
      >
        {label}
      </button>
      {button('48V', '48V', channel.phantom, 'Phantom Power (+48 V)', () => sendChange({ phantom: !channel.phantom }))}
      {button('+20dB', '+20dB', channel.pad, '+20 dB Gain Boost', () => sendChange({ pad: !channel.pad }))}
      {button(highPassLabel(lfcut), highPassName(lfcut), lfcut > 0, 'High-Pass Filter — click to cycle OFF / 60 Hz / 120 Hz', () => {
        const next = nextHighPass(lfcut);
        controls.show(address, channelControl('lfcut', index), next);
        sendChange({ lfcut: next });
      })}
      {button('Ø', 'Ø Phase', channel.phase, 'Phase Invert', () => sendChange({ phase: !channel.phase }))}
      <div class="strip-fader-row">
        <Fader
          min={offPosition(potMin)}
          max={potMax}
          position={position}
          disabled={faderDisabled}
          faded={linked || locked}
          title={faderTitle}
          label={`${label} gain`}
          valueText={`${text} dB`}
          onGrab={() => rack.holdGain(index, stateGain())}
          onRelease={() => rack.releaseGain(index)}
          onValue={(value, grabbing) => {
            // A key press holds the value as a wheel notch does, so the next press starts from it.
            rack.holdGain(index, value, grabbing ? undefined : STEP_HOLD_MS);
            sendGain(value);
          }}
          onWheelNotch={(deltaY) => {
            if (faderDisabled) return false;
            const held = controls.held(address, gainControl);
            const next = wheelStep(typeof held === 'number' ? gainPosition(held, potMin) : stateGain(), deltaY, potMin, potMax);
            if (next !== null) {
              rack.holdGain(index, next, STEP_HOLD_MS);
              sendGain(next);
            }
            return true;
          }}
        />
        <LevelMeter
          range={props.meterRange}
          stalled={props.stalled || !channel.power}
          clipping={channel.power && !props.stalled && isClipped(address, index)}
          onClear={() => clearClip(address, index)}
          channel={label}
          track={rack.meterTrack(index)}
        />
      </div>
      <div class="strip-readout">
        <span class="strip-readout-line">
          <span>{gainText(position, potMin, potMax, true)}</span>
          <span class="strip-readout-unit">dB</span>
        </span>
      </div>
      {button(
        linked ? String(linkId + 1) : 'LNK',
        linked ? `LNK ${linkId + 1}` : 'LNK',
        linked,
        'Link Group — click to cycle through channels (own index = unlinked)',
        () => {
          const next = rack.nextLink(index, linkId);
          controls.show(address, channelControl('link_id', index), next);
          sendChange({ link_id: next });
        },
      )}
    </div>
  );
}
