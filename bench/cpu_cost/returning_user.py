"""The desktop window as a returning user has it. On a first start the documentation overlay opens by
itself and stays open until it is closed; a user closes it once and never sees it again, so the
benchmark closes it the same way (Escape, with the window focused) before measuring, and waits until
the page has stored that it was seen. Both builds are treated alike. Used from the benchmark's thread.
"""

import os
import time
from pathlib import Path

from Xlib import X, XK, display
from Xlib.ext import xtest

from netlab.wait import wait_until

# The screen of the window's X server: large enough to hold the window at its default size.
SCREEN = "1920x1080x24"
# The page stores this key when its documentation overlay closes.
HELP_SEEN_KEY = b"vl.help.seen"


def _environment(pid):
    entries = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    return dict(entry.decode(errors="replace").split("=", 1) for entry in entries if b"=" in entry)


def _help_seen_stored(data_dir):
    """Whether the page's storage under `data_dir` holds the key, in UTF-8 or UTF-16 form."""
    forms = (HELP_SEEN_KEY, HELP_SEEN_KEY.decode().encode("utf-16-le"))
    for path in data_dir.rglob("*"):
        try:
            content = path.read_bytes() if path.is_file() else b""
        except OSError:
            continue
        if any(form in content for form in forms):
            return True
    return False


def _window_of(root, title):
    for child in root.query_tree().children:
        if child.get_wm_name() == title:
            return child
    return None


def close_documentation(program, title="VL Zaderivezu", timeout=30.0):
    """Focuses the program's window and presses Escape until the page has stored that the
    documentation was seen."""
    environment = _environment(program.main_pid())
    os.environ["XAUTHORITY"] = environment.get("XAUTHORITY", "")
    screen = display.Display(environment["DISPLAY"])
    try:
        root = screen.screen().root
        window = wait_until(lambda: _window_of(root, title), timeout, "the program's window")
        escape = screen.keysym_to_keycode(XK.string_to_keysym("Escape"))
        data_dir = program.home.program_dir / "webview"
        deadline = time.monotonic() + timeout
        while not _help_seen_stored(data_dir):
            if time.monotonic() > deadline:
                raise RuntimeError("the page did not store that its documentation was seen")
            window.set_input_focus(X.RevertToParent, X.CurrentTime)
            xtest.fake_input(screen, X.KeyPress, escape)
            xtest.fake_input(screen, X.KeyRelease, escape)
            screen.sync()
            time.sleep(1.0)
    finally:
        screen.close()
