#!/usr/bin/python3
"""The program at work without hardware: the network test lab with two simulated eight-channel
devices on the selected LAN (their meters moving, their settings following every CONTROL packet as
a real device's would), a decoy device on the other LAN, and the program on lan0. Prints the URL to
open; Ctrl-C tears everything down. Needs root; scripts/demo builds the program and runs this.
"""

import argparse
import math
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

from netlab.forwarder import Forwarder  # noqa: E402
from netlab.lab import Lab, unwind_on_signals  # noqa: E402
from netlab.topology import SELECTED  # noqa: E402
from netlab.wait import wait_until  # noqa: E402

# The second device: phantom power on its first two inputs, channels 2 and 3 linked, more gain.
SECOND_DEVICE = {"incfg": {0: 0x0003, 1: 0x0103, 3: 0x0201}, "pdb": {0: 7680, 1: 7680, 2: 3072, 3: 3072}}


def meters(now, index, channel):
    """Peak and hold in 1/256 dB for one channel: a slow swell with a quicker ripple, per channel."""
    level = -30 + 14 * math.sin(0.7 * now + channel + 2 * index) + 6 * math.sin(5.3 * now + channel)
    return int(256 * level), int(256 * (level + 4))


def start_demo(lab, port):
    """Starts the demo in `lab`, with its forwarder on 127.0.0.1:`port`; returns the two devices
    and what to tell the user, every address and command of which works as printed."""
    lab.add_decoy()
    devices = [lab.add_device(), lab.add_device()]
    devices[1].set(**SECOND_DEVICE)
    for device in devices:
        device.stream(50)
    lab.start_program(SELECTED.interface, log_filter=None)
    wait_until(lambda: len(lab.rest.get_json("/api/devices")) == 2, 20, "the program to find both devices")
    forwarder = Forwarder(lab.topology.app, port, (SELECTED.host_address, 8080))
    lab.cleanup.push("stop the forwarder", forwarder.close)
    lan_url = f"http://{SELECTED.host_address}:8080/"
    message = f"""
VL Zaderivezu is running with two simulated devices: {', '.join(f'{d.label} at {d.address}' for d in devices)}.

  Open http://127.0.0.1:{port}/ in a browser on this machine.

That port is a forwarder on this machine's loopback into the lab's namespace {lab.topology.app}, where
the program serves {lan_url} on its LAN. The share dialog shows that LAN address, as it would on a
real network; the lab's LANs are not routed from this machine or any other, so it answers only
inside the namespace. A browser can run there (ip netns exec needs root, and Chromium runs as root
only without its sandbox):
  ip netns exec {lab.topology.app} chromium --no-sandbox --user-data-dir=$(mktemp -d) {lan_url}

Ctrl-C stops the program, the devices and avahi-daemon and removes the namespaces."""
    return devices, message


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", type=Path, required=True)
    parser.add_argument("--port", type=int, default=18080, help="the port on 127.0.0.1 to open (default 18080)")
    args = parser.parse_args()
    unwind_on_signals()
    with Lab(program=args.program) as lab:
        devices, message = start_demo(lab, args.port)
        print(message, flush=True)
        try:
            while all(s.process.running() for s in lab.simulators) and lab.program.running():
                now = time.monotonic()
                for index, device in enumerate(devices):
                    levels = [meters(now, index, channel) for channel in range(8)]
                    device.set(mp=[peak for peak, _ in levels], mh=[hold for _, hold in levels])
                time.sleep(0.1)
            print("a part of the demo ended on its own; tearing down", file=sys.stderr)
            return 1
        except KeyboardInterrupt:
            print("\ntearing down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
