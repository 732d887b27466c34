"""Datagrams sent from a device's address with numbers far ahead of its own count, as any host of the
LAN can send them, cost the device nothing: ten a second for 3 s leave its own datagrams delivered
(at least 90 %; all unless the lab loses some), the device online throughout, and its lost-packet
count within what it really lost plus the number sent in its name."""

import time

from netlab.clients import message_is
from netlab.wait import wait_until

from . import scenario
from .common import devices, start

RATE = 50
COUNT_FROM = 20000
# Spoofed numbers lie ahead of the device's next one by turns of these: never inside the stretch
# that its own count covers in the run (30 s at 50 a second is 1,500), never looking like its next.
AHEAD = (2000, 32000)
DELIVERED = 0.9


def updates_of(ws, address, mark):
    return [m["payload"] for m in ws.since(mark) if message_is("DeviceOnline", address=address)(m)]


def move_the_count_on(lab, ws, device):
    """The device's count from COUNT_FROM, well into its numbering, and its lost-packet count once
    that jump is behind it."""
    mark = ws.mark()
    device.send(COUNT_FROM)
    ws.wait_for(lambda m: message_is("DeviceOnline", address=device.address)(m)
                and (m["payload"]["last_seq"] or 0) >= COUNT_FROM + 10, 5, mark, what="the device's count moved on")
    time.sleep(0.5)
    return devices(lab)[device.address]["packets_lost"]


def spoof_while_streaming(lab, ws, device, spoof_rate, seconds):
    """Sends `spoof_rate` datagrams a second in the device's name for `seconds` while it streams:
    what reached the program of its own, of the others, and its lost-packet count."""
    lost_before = move_the_count_on(lab, ws, device)
    mark = ws.mark()
    spoofed = []
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        ahead = AHEAD[len(spoofed) % len(AHEAD)]
        seq, _ = device.spoof(ahead)
        spoofed.append((seq, ahead))
        time.sleep(max(0.0, started + len(spoofed) / spoof_rate - time.monotonic()))
    # The device's own numbers in that time: from its next one at the first spoof to the one before
    # its next at the last.
    first = (spoofed[0][0] - spoofed[0][1]) & 0xFFFF
    last = (spoofed[-1][0] - spoofed[-1][1] - 1) & 0xFFFF
    own = (last - first) % 65536 + 1
    time.sleep(0.5)
    updates = updates_of(ws, device.address, mark)
    delivered = {u["last_seq"] for u in updates if (u["last_seq"] - first) % 65536 < own}
    lost = devices(lab)[device.address]["packets_lost"] - lost_before
    figures = {
        "own": own,
        "delivered": len(delivered) / own,
        "spoofed": len(spoofed),
        "lost": lost,
        "lost_allowed": own - len(delivered) + len(spoofed),
        "offline": sum(1 for u in updates if not u["online"]),
    }
    print(f"  {len(spoofed)} spoofed in {seconds:.0f} s: {len(delivered)} of the device's {own} datagrams delivered "
          f"({100 * figures['delivered']:.1f} %), packets_lost +{lost} (at most {figures['lost_allowed']}), "
          f"flagged offline {figures['offline']} time(s)", flush=True)
    return figures


def start_streaming(lab):
    device, _, ws = start(lab, rate=RATE)
    wait_until(lambda: devices(lab)[device.address]["online"], 5, "the device broadcasting")
    return device, ws


@scenario
def datagrams_spoofed_in_a_devices_name_leave_it_its_own_stream(lab):
    device, ws = start_streaming(lab)
    figures = spoof_while_streaming(lab, ws, device, spoof_rate=10, seconds=3.0)
    assert figures["delivered"] >= DELIVERED, f"{100 * figures['delivered']:.1f} % of the device's datagrams delivered"
    assert figures["lost"] <= figures["lost_allowed"], f"packets_lost +{figures['lost']}"
    assert figures["offline"] == 0, "the device was flagged offline"
