"""What the program's window draws over a span, from the X server's DAMAGE extension: how many
frames, and how many pixels each damages. Without a GPU every damaged pixel is painted by the web
process and copied again by the window's GTK side, so the pixels count like CPU.

The X server reports each drawing request's rectangle on the root window with its server time; the
window paints a frame's rectangles in one go, so a frame is a run of rectangles with gaps shorter
than FRAME_GAP_MS between them, and its pixels are the area that its rectangles cover together.
A watch runs on a thread of its own between start() and stop(); the benchmark's thread calls both.
"""

import os
import select
import threading
from pathlib import Path

from Xlib import display
from Xlib.ext import damage

# Frames come at most about every 16 ms; the rectangles of one come within a millisecond or two.
FRAME_GAP_MS = 5


def covered_area(rects):
    """The pixels that (x, y, width, height) rectangles cover together, overlaps counted once."""
    xs = sorted({edge for x, _, w, _ in rects for edge in (x, x + w)})
    area = 0
    for left, right in zip(xs, xs[1:]):
        spans = sorted((y, y + h) for x, y, w, h in rects if x <= left and x + w >= right)
        top = bottom = None
        for start, end in spans:
            if bottom is None or start > bottom:
                if bottom is not None:
                    area += (right - left) * (bottom - top)
                top, bottom = start, end
            else:
                bottom = max(bottom, end)
        if bottom is not None:
            area += (right - left) * (bottom - top)
    return area


def frames_of(events):
    """[(server time in ms, (x, y, width, height))] in order of arrival -> [[rect, ...] per frame]."""
    frames, last = [], None
    for at, rect in events:
        if last is None or (at - last) % 2**32 > FRAME_GAP_MS:
            frames.append([])
        frames[-1].append(rect)
        last = at
    return frames


def _environment(pid):
    entries = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    return dict(entry.decode(errors="replace").split("=", 1) for entry in entries if b"=" in entry)


class WindowDamage:
    """Watches the X screen of the program with `pid` from start() to stop()."""

    def __init__(self, pid):
        environment = _environment(pid)
        os.environ["XAUTHORITY"] = environment.get("XAUTHORITY", "")
        self._display_name = environment["DISPLAY"]
        self._events = []
        self._stopping = threading.Event()
        self._thread = None
        self._error = None

    def start(self):
        screen = display.Display(self._display_name)
        if not screen.has_extension("DAMAGE"):
            screen.close()
            raise RuntimeError("the X server has no DAMAGE extension")
        screen.damage_query_version()
        screen.screen().root.damage_create(damage.DamageReportRawRectangles)
        screen.sync()
        # A new damage object first reports the whole screen, which nothing drew.
        while screen.pending_events():
            screen.next_event()
        # The library registers its own copy of the event class: the event code tells them apart.
        notify = screen.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        self._thread = threading.Thread(target=self._watch, args=(screen, notify), name="window-damage", daemon=True)
        self._thread.start()

    def _watch(self, screen, notify):
        try:
            while not self._stopping.is_set():
                if not screen.pending_events():
                    select.select([screen.fileno()], [], [], 0.1)
                while screen.pending_events():
                    event = screen.next_event()
                    if event.type & 0x7F == notify:
                        area = event.area
                        self._events.append((event.timestamp, (area.x, area.y, area.width, area.height)))
        except Exception as error:  # noqa: BLE001 - reported by stop()
            self._error = error
        finally:
            screen.close()

    def stop(self, seconds):
        """(frames per second, damaged pixels per frame) over the `seconds` watched."""
        self._stopping.set()
        self._thread.join(5)
        if self._error is not None:
            raise RuntimeError(f"watching the window's damage failed: {self._error}")
        frames = frames_of(self._events)
        pixels = [covered_area(rects) for rects in frames]
        return len(frames) / seconds, (sum(pixels) / len(pixels) if pixels else 0.0)
