"""One MONITORING datagram sent from a device's address with a number thousands ahead of the
device's own count, as any host of the LAN can send it, costs the device about a second: its real
datagrams, dropped as late while they count up one by one, have their numbering taken back (counted
as a restart), and the device is online with its own count again within 1.5 s of the spoof."""

from netlab.clients import message_is
from netlab.wait import stays_false, wait_until

from . import scenario
from .common import devices, start

COUNT_FROM = 20000
AHEAD = 5000
BACK_WITHIN = 1.5  # seconds from the spoof: a second of late datagrams, the watch's 500 ms look
ANOMALIES = "MONITORING anomalies (1 s window) \u2014 real loss or reboot"


def behind(reference, seq):
    """Whether `seq` lies behind `reference` in the 16-bit numbering."""
    return (seq - reference) & 0xFFFF >= 32768


def update_of(address, condition):
    return lambda m: message_is("DeviceOnline", address=address)(m) and condition(m["payload"])


def spoof_and_come_back(lab, ws, device):
    """Spoofs one datagram in the device's name; the seconds until the device is online with its
    own numbering again."""
    mark = ws.mark()
    spoofed, spoofed_at = device.spoof(AHEAD)
    taken, _, _ = ws.wait_for(update_of(device.address, lambda r: r["last_seq"] == spoofed), 2, mark,
                              what="DeviceOnline with the spoofed number (it is ahead, so it is accepted)")
    _, back_at, back = ws.wait_for(
        update_of(device.address, lambda r: r["online"] and behind(spoofed, r["last_seq"])), BACK_WITHIN + 2, taken,
        what="DeviceOnline online with the device's own numbering again")
    flagged = [m for m in ws.since(taken) if update_of(device.address, lambda r: not r["online"])(m)]
    print(f"  the device's own numbering is taken back {back_at - spoofed_at:.3f} s after the spoof "
          f"(last_seq {back['payload']['last_seq']}, spoofed {spoofed}); flagged offline {len(flagged)} time(s)")

    settled = ws.mark()
    stays_false(lambda: not devices(lab)[device.address]["online"], 2.0, "the device went offline again")
    assert not [m for m in ws.since(settled) if update_of(device.address, lambda r: not r["online"])(m)]
    assert behind(spoofed, devices(lab)[device.address]["last_seq"]), "the spoofed numbering came back"
    return back_at - spoofed_at


@scenario
def spoofed_datagram_far_ahead_silences_a_device_for_a_second_at_most(lab):
    device, _, ws = start(lab, rate=50)
    ws.wait_for(update_of(device.address, lambda r: r["online"]), 5, what="the device broadcasting")
    # Well into its count, so that none of its numbers after the spoof looks like a device that
    # started counting again (those begin below 100 and are taken at once).
    device.send(COUNT_FROM)
    ws.wait_for(update_of(device.address, lambda r: (r["last_seq"] or 0) >= COUNT_FROM), 2,
                what="the device's count moved on")

    # Twice: a socket rebuild, which starts the sequence filter afresh, may follow the first silence
    # at once, but not another within 30 s.
    for _ in range(2):
        took = spoof_and_come_back(lab, ws, device)
        assert took <= BACK_WITHIN, f"the device came back {took:.3f} s after the spoof"
    wait_until(lambda: [e for e in lab.program.log_messages(ANOMALIES) if int(e["fields"]["reboots"]) >= 1], 3,
               "the numbering taken back counted as a restart")
