"""scripts/demo as a user follows what it prints: the loopback address answers with the page, and
the browser command, typed into a root shell as printed, opens the program's LAN address (the one
the share dialog shows) inside the lab's namespace. Chromium runs headless here, there being no
display; everything stays on loopback and inside the lab."""

import os
import re
import socket
import subprocess
import urllib.request

from demo import start_demo

from . import scenario

# What a headless run adds to the printed command: the page's markup once it has loaded, on stdout.
HEADLESS = "--headless=new --disable-gpu --dump-dom"


def _free_loopback_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


@scenario
def demo_as_printed(lab):
    _, message = start_demo(lab, _free_loopback_port())

    opened = re.search(r"Open (http://127\.0\.0\.1:\d+/) in a browser on this machine", message)
    assert opened, message
    with urllib.request.urlopen(opened[1], timeout=10) as answer:
        page = answer.read().decode()
    assert answer.status == 200 and '<div id="root">' in page, page[:300]

    command = next((line.strip() for line in message.splitlines() if line.strip().startswith("ip netns exec ")), None)
    assert command, message
    lan_url = command.split()[-1]
    assert f"the program serves {lan_url} on its LAN" in message, message
    # The printed $(mktemp -d) makes its profile under TMPDIR: the lab's work directory, removed with it.
    run = subprocess.run(["bash", "-c", f"{command} {HEADLESS}"], capture_output=True, text=True, timeout=90,
                         env={**os.environ, "TMPDIR": str(lab.workdir)})
    assert run.returncode == 0, f"{command} exited {run.returncode}: {run.stderr[-2000:]}"
    assert 'class="app-root"' in run.stdout, run.stdout[-2000:]
