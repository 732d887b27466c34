// The frames the meters draw on: display frames about METER_FRAME_MS apart, every rack's meters in
// the same ones, none asked for in between. The meters' motion follows every message at the time it
// comes (rack_meters.ts), so the frame rate decides only how often a bar's place is shown, never
// where it goes: a peak between two frames still lifts the bar and its hold marker as far as at the
// display's rate. Without a GPU each frame the page draws costs the web engine and the window a
// fixed share plus every damaged pixel; at 25 frames a second a bar rising or falling by its 300 ms
// ballistics shows in 7 or 8 steps, which reads as motion, at two fifths of a 60 Hz display's
// frames. Main thread only.
import { displayFrames, pacedFrames } from '../ui/frames';

export const METER_FRAME_MS = 40;

export const meterFrames = pacedFrames(displayFrames, METER_FRAME_MS, { setTimeout: (run: () => void, ms: number) => setTimeout(run, ms) });
