// A rack's meters on the page: each strip's level meter hands the canvas of its track in through
// the callback this hook gives for its channel; the rack's meters (rack_meters.ts) follow the
// device's records from the store and draw on the meter frames while they move, and ask for none
// at rest. Main thread only.
import { useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import type { PageStore } from '../store/page_store';
import { deviceIn, usePageStore } from '../store/use_page_store';
import { readPalette, type MeterPalette } from './meter_painter';
import type { MeterSettings } from './meter_settings';
import { RackMeters } from './rack_meters';

/** Takes a track's canvas as it comes (and null as it goes): a ref callback, the same one for a channel on every render. */
export type TrackRef = (canvas: HTMLCanvasElement | null) => void;

interface Shown {
  stalled: boolean;
  settings: MeterSettings;
  /** The scale the rack is drawn at. */
  scale: number;
  palette: MeterPalette;
}

const themePalette = () => readPalette(getComputedStyle(document.documentElement));

/** The rack's meters wired to the page: the store, the meter frames, the tracks' sizes and the theme. */
function rackOnPage(store: PageStore, address: string, shown: { current: Shown }) {
  const frames = store.meterFrames;
  const drawnWith = () => ({ ...shown.current, pixelRatio: shown.current.scale * devicePixelRatio });
  const meters = new RackMeters(drawnWith());
  let handle: number | null = null;
  /** Between start and its stop: the meters are on the page. */
  let running = false;
  const step = (time: number) => {
    handle = null;
    meters.show(drawnWith());
    if (meters.frame(time)) handle = frames.request(step);
  };
  const wake = () => {
    if (running && handle === null) handle = frames.request(step);
  };

  const channels = new Map<Element, number>();
  const measure = (canvas: HTMLCanvasElement, index: number) => meters.place(index, canvas, canvas.offsetWidth, canvas.offsetHeight, frames.now());
  const resized =
    typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((entries) => {
          for (const { target } of entries) {
            const index = channels.get(target);
            if (index !== undefined) measure(target as HTMLCanvasElement, index);
          }
          wake();
        });
  const tracks = new Map<number, TrackRef>();
  const track = (index: number): TrackRef => {
    let ref = tracks.get(index);
    if (ref) return ref;
    let placed: HTMLCanvasElement | null = null;
    ref = (canvas) => {
      if (placed) {
        channels.delete(placed);
        resized?.unobserve(placed);
      }
      placed = canvas;
      if (canvas) {
        channels.set(canvas, index);
        resized?.observe(canvas);
        measure(canvas, index);
      } else meters.place(index, null);
      wake();
    };
    tracks.set(index, ref);
    return ref;
  };

  /** Follows the device and the theme until the returned stop. */
  const start = () => {
    running = true;
    meters.follow(deviceIn(store.current(), address)?.channels ?? [], frames.now());
    const unfollow = store.followDevice(address, (device, time) => {
      if (meters.follow(device?.channels ?? [], time)) wake();
    });
    // The theme is a class on the root element; the meters take its colours when it changes.
    const themed = new MutationObserver(() => {
      shown.current = { ...shown.current, palette: themePalette() };
      wake();
    });
    themed.observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
    wake();
    return () => {
      running = false;
      unfollow();
      themed.disconnect();
      resized?.disconnect();
      if (handle !== null) frames.cancel(handle);
      handle = null;
    };
  };
  return { track, wake, start };
}

export function useRackMeters(address: string, stalled: boolean, settings: MeterSettings, scale: number): (index: number) => TrackRef {
  const store = usePageStore();
  const shown = useRef<Shown | null>(null);
  shown.current = { palette: shown.current?.palette ?? themePalette(), stalled, settings, scale };
  const rack = useMemo(() => rackOnPage(store, address, shown as { current: Shown }), [store, address]);
  useLayoutEffect(() => rack.start(), [rack]);
  // What the meters are drawn with changed: they move or paint again.
  useLayoutEffect(() => rack.wake(), [rack, stalled, settings, scale]);
  return rack.track;
}
