// One channel strip: power, 48 V, +20 dB, high-pass, phase, the gain fader with its level meter,
// the gain read-out and the link button. Every edit leaves as one set_channel command carrying
// the channel's whole state; the strip shows what the server echoes, with short local holds so
// the controls do not jump while a gesture and its echo are under way. Main thread only.
import { useCallback, useContext, useEffect, useRef } from 'preact/hooks';
import type { ClientCommands } from '../connection/client_commands';
import { LevelMeter } from '../meter/level_meter';
import { ClipLatchContext } from '../meter/use_clip_latch';
import type { ChannelState } from '../store/records';
import { useEchoHold } from '../ui/echo_hold';
import { useOptimisticValue } from '../ui/optimistic_value';
import { memo } from '../ui/memo';
import { useThrottle } from '../ui/throttle';
import { Fader } from './fader';
import { useGlide, useLinger } from './fader_motion';
import {
  channelLabel,
  commandState,
  gainPosition,
  gainText,
  highPassLabel,
  masterPreview,
  nextHighPass,
  nextLinkTarget,
  offPosition,
  stripChannel,
  wheelStep,
  type ChannelChange,
} from './strip_rules';

export const WHEEL_HOLD_MS = 250;

export interface ChannelStripProps {
  channel: ChannelState | undefined;
  channels: readonly ChannelState[];
  index: number;
  channelCount: number;
  address: string;
  /** Null while nothing can be sent: the strip's controls are then disabled. */
  setChannel: ClientCommands['setChannel'] | null;
  /** The device is not online. */
  stalled: boolean;
  grabbedPdbs: readonly (number | null)[];
  setGrabbedPdb(index: number, value: number | null): void;
  /** The meter's graduation range in dB. */
  meterRange: number;
  locked: boolean;
  customName: string | null;
}

const LOCKED = 'Device locked';

/** What a strip shows of its channel; the meter readings reach the rack's meter canvas on their own. */
const SHOWN_KEYS = [
  'power', 'phantom', 'pad', 'phase', 'lfcut', 'bypass', 'link_id', 'link_offset_pdb', 'pdb', 'pot_min_pdb', 'pot_max_pdb', '_controlEchoAt',
] as const;

function sameShownChannel(a: ChannelState | undefined, b: ChannelState | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return SHOWN_KEYS.every((key) => a[key] === b[key]);
}

/** The link ids and gain floors that the link button and a follower's preview read. */
function sameLinks(a: readonly ChannelState[], b: readonly ChannelState[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((c, i) => c?.link_id === b[i]?.link_id && c?.pot_min_pdb === b[i]?.pot_min_pdb);
}

export function sameStripProps(a: ChannelStripProps, b: ChannelStripProps): boolean {
  return (
    a.index === b.index &&
    a.channelCount === b.channelCount &&
    a.address === b.address &&
    a.setChannel === b.setChannel &&
    a.stalled === b.stalled &&
    a.grabbedPdbs === b.grabbedPdbs &&
    a.setGrabbedPdb === b.setGrabbedPdb &&
    a.locked === b.locked &&
    a.customName === b.customName &&
    a.meterRange === b.meterRange &&
    sameShownChannel(a.channel, b.channel) &&
    sameLinks(a.channels, b.channels)
  );
}

export const ChannelStrip = memo(ChannelStripView, sameStripProps);

function ChannelStripView(props: ChannelStripProps) {
  const { index, address, locked, setChannel } = props;
  const channel = stripChannel(props.channel, index);
  const potMin = channel.pot_min_pdb;
  const potMax = channel.pot_max_pdb;

  const stateGain = gainPosition(useEchoHold(channel.pdb, props.channel?._controlEchoAt), potMin);
  const [lfcut, showLfcut] = useOptimisticValue(channel.lfcut);
  const [linkId, showLinkId] = useOptimisticValue(channel.link_id);
  const linked = linkId !== index;

  const ownHeld = props.grabbedPdbs[index] ?? null;
  const masterHeld = linked ? (props.grabbedPdbs[linkId] ?? null) : null;
  const preview =
    masterHeld === null
      ? null
      : masterPreview(masterHeld, props.channels[linkId]?.pot_min_pdb, channel.link_offset_pdb, potMin, potMax);
  const held = useLinger(ownHeld ?? preview);
  const position = useGlide(stateGain, held);

  const latest = useRef({ channel, stateGain, lfcut, linkId, ownHeld, setChannel, locked });
  latest.current = { channel, stateGain, lfcut, linkId, ownHeld, setChannel, locked };

  const sendChange = useCallback(
    (change: ChannelChange) => {
      const now = latest.current;
      if (now.locked || !now.setChannel) return;
      const state = commandState(now.channel, { gain: now.stateGain, lfcut: now.lfcut, linkId: now.linkId }, change);
      now.setChannel({ address, channel: index, state });
    },
    [address, index],
  );
  const sendGain = useThrottle((pdb: number) => sendChange({ pdb }));

  const wheelTimer = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (wheelTimer.current !== null) window.clearTimeout(wheelTimer.current);
    },
    [],
  );

  const { isClipped, clearClip } = useContext(ClipLatchContext);
  const readOnly = locked || !setChannel;
  const faderDisabled = !channel.power || linked || readOnly;
  const label = props.customName ?? channelLabel(index);
  const text = gainText(position, potMin, potMax, false);
  let faderTitle = `${text} dB`;
  if (locked) faderTitle = LOCKED;
  else if (linked) faderTitle = `Linked to CH ${linkId + 1} — gain follows that channel`;

  const button = (text: string, lit: boolean, title: string, onClick: () => void, extra = '') => (
    <button
      type="button"
      class={`channel-btn${lit ? ' is-active' : ''}${extra}`}
      aria-pressed={lit}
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
      {button('48V', channel.phantom, 'Phantom Power (+48 V)', () => sendChange({ phantom: !channel.phantom }))}
      {button('+20dB', channel.pad, '+20 dB Gain Boost', () => sendChange({ pad: !channel.pad }))}
      {button(highPassLabel(lfcut), lfcut > 0, 'High-Pass Filter — click to cycle OFF / 60 Hz / 120 Hz', () => {
        const next = nextHighPass(lfcut);
        showLfcut(next);
        sendChange({ lfcut: next });
      })}
      {button('Ø', channel.phase, 'Phase Invert', () => sendChange({ phase: !channel.phase }))}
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
          onGrab={() => props.setGrabbedPdb(index, latest.current.stateGain)}
          onRelease={() => props.setGrabbedPdb(index, null)}
          onValue={(value, grabbing) => {
            if (grabbing) props.setGrabbedPdb(index, value);
            sendGain(value);
          }}
          onWheelNotch={(deltaY) => {
            if (!channel.power || linked || readOnly) return false;
            const now = latest.current;
            const next = wheelStep(now.ownHeld ?? now.stateGain, deltaY, potMin, potMax);
            if (next !== null) {
              props.setGrabbedPdb(index, next);
              sendGain(next);
              if (wheelTimer.current !== null) window.clearTimeout(wheelTimer.current);
              wheelTimer.current = window.setTimeout(() => {
                wheelTimer.current = null;
                props.setGrabbedPdb(index, null);
              }, WHEEL_HOLD_MS);
            }
            return true;
          }}
        />
        <LevelMeter
          range={props.meterRange}
          stalled={props.stalled || !channel.power}
          clipping={channel.power && !props.stalled && isClipped(address, index)}
          onClear={() => clearClip(address, index)}
        />
      </div>
      <div class="strip-readout">
        <span>{gainText(position, potMin, potMax, true)}</span>
        <span class="strip-readout-unit">dB</span>
      </div>
      {button(
        linked ? String(linkId + 1) : 'LNK',
        linked,
        'Link Group — click to cycle through channels (own index = unlinked)',
        () => {
          const next = nextLinkTarget(index, linkId, props.channels, props.channelCount);
          showLinkId(next);
          sendChange({ link_id: next });
        },
      )}
    </div>
  );
}
