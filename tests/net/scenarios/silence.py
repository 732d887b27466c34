"""A device that stops sending MONITORING is flagged as not broadcasting within 1.5 s, keeps its
place in the registry while the poller rebuilds its socket, and is broadcasting again as soon as
its datagrams come back; devices that keep sending are not flagged while the program itself did
not look."""

import os
import signal
import time

from netlab.clients import message_is
from netlab.wait import wait_until

from . import scenario
from .common import REBUILDING, devices, start

COOLDOWN = "Rebuild requested but cooldown active \u2014 ignoring"


def broadcasting(address, flag):
    return lambda m: message_is("DeviceOnline", address=address)(m) and m["payload"]["online"] is flag


@scenario
def silent_device_is_flagged_and_comes_back(lab):
    device, _, ws = start(lab, rate=50)
    ws.wait_for(broadcasting(device.address, True), 5, what="the device broadcasting")

    mark = ws.mark()
    last_sent = device.stream(0)
    _, flagged_at, flagged = ws.wait_for(broadcasting(device.address, False), 3, mark,
                                         what="DeviceOnline with online false")
    silence = flagged_at - last_sent
    print(f"flagged {silence:.3f} s after the last datagram")
    assert 1.0 < silence <= 1.6, f"flagged {silence:.3f} s after the last datagram (1 s of silence, 500 ms looks)"
    assert flagged["payload"]["address"] == device.address
    assert devices(lab)[device.address]["online"] is False

    # Silence makes the watch ask for a new socket: rebuilt, or refused inside the cooldown. The
    # log file is written by its own thread, so the line may land a moment after the event.
    wait_until(lambda: lab.program.log_messages(REBUILDING) or lab.program.log_messages(COOLDOWN), 3,
               "a socket rebuild to be asked for")

    mark = ws.mark()
    device.stream(50)
    ws.wait_for(broadcasting(device.address, True), 1.0, mark, what="the device broadcasting again")
    assert devices(lab)[device.address]["online"] is True


HELD_UP = 1.5  # seconds the program gets no CPU at all, longer than the 1 s of silence
SILENT = "MONITORING silent \u2014 flagging device as not broadcasting"


@scenario
def devices_streaming_through_a_held_up_program_are_not_silent(lab):
    """A program that gets no CPU for 1.5 s, as on a machine with more work than cores, did not look
    at the devices' datagrams meanwhile; they waited for it in the socket. When it runs again none
    of four devices that kept streaming is flagged silent and no socket rebuild is asked for."""
    device, _, ws = start(lab, rate=50)
    streaming = [device] + [lab.add_device() for _ in range(3)]
    for other in streaming[1:]:
        other.stream(50)
    wait_until(lambda: all(devices(lab).get(d.address, {}).get("online") for d in streaming), 15,
               "every device broadcasting")
    time.sleep(1.0)  # past the rebuild that devices registered before their first datagram ask for
    before = [len(lab.program.log_messages(m)) for m in (SILENT, REBUILDING, COOLDOWN)]
    pid = lab.program.main_pid()
    for _ in range(3):
        os.kill(pid, signal.SIGSTOP)
        time.sleep(HELD_UP)
        os.kill(pid, signal.SIGCONT)
        time.sleep(1.0)
    silent, rebuilt, refused = (len(lab.program.log_messages(m)) - n
                                for m, n in zip((SILENT, REBUILDING, COOLDOWN), before))
    print(f"  after 3 holds of {HELD_UP} s: {silent} devices flagged silent, {rebuilt + refused} rebuilds asked for")
    assert silent == 0, f"{silent} streaming devices flagged silent"
    assert rebuilt + refused == 0, f"{rebuilt + refused} socket rebuilds asked for"
    assert all(devices(lab)[d.address]["online"] for d in streaming)
