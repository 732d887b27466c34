"""Asks an X11 window to close the way a window manager does: a WM_DELETE_WINDOW client message.

usage: close_window.py <window id>   (DISPLAY names the X server)
"""
import sys

from Xlib import X, display
from Xlib.protocol import event


def main() -> int:
    window_id = int(sys.argv[1], 0)
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(
        window=window,
        client_type=protocols,
        data=(32, [delete, X.CurrentTime, 0, 0, 0]),
    )
    window.send_event(message, event_mask=X.NoEventMask)
    # A round trip, not just a flush: closing a connection that still has unread input resets it,
    # and the server may then drop the request before acting on it.
    d.sync()
    d.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
