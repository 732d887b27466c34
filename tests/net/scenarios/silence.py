"""A device that stops sending MONITORING is flagged as not broadcasting within 1.5 s, keeps its
place in the registry while the poller rebuilds its socket, and is broadcasting again as soon as
its datagrams come back."""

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
