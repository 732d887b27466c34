"""Client edits reach the device as CONTROL datagrams: the exact five bytes, from the selected
interface's address, coalesced where edits come fast, followed by linked channels, and not at all
before the device has been heard."""

import time

from netlab.clients import message_is
from netlab.topology import SELECTED

from . import scenario
from .common import collect_controls, packets, send_until_monitored, start, wait_registered


def strip(index, **values):
    """A set_channel state: the channel powered and its own link master unless told otherwise."""
    return {"power": True, "phantom": False, "pad": False, "phase": False, "lfcut": 0, "bypass": False,
            "link_id": index, "pdb": 0, **values}


# The device reports: ch2 at 0 dB in a -30..60 dB range, ch4 at -4 dB in a -20..60 dB range, the
# others in 0..60 dB, yellow -36 dB, red -24 dB.
DEVICE_FIELDS = {"pdb": {4: -1024}, "pot": {2: [-30, 60], 4: [-20, 60]}, "mref": [-9216, -6144, 12288]}

EDITS = [
    # bypass is the device's: the stored (off) value goes out whatever the client says; lfcut keeps
    # its low three bits; an unchanged gain sends no gain packet.
    ("set_channel", dict(channel=3, state=strip(3, phantom=True, lfcut=9, bypass=True)), "02 01 03 03 13"),
    ("set_channel", dict(channel=2, state=strip(2, pdb=-6144)), "02 01 02 02 01, 02 02 02 e8 00"),
    ("set_channel", dict(channel=5, state=strip(5, pdb=1)), "02 01 05 05 01, 02 02 05 00 01"),
    # 0..60 dB after holding; the gain of -4 dB is clamped to 0 and sent as 0x0001.
    ("set_pot_range", dict(channel=4, min_db=-10, max_db=70), "02 03 04 00 3c, 02 02 04 00 01"),
    # The pair is swapped; the gain of 0 is clamped to 10 dB.
    ("set_pot_range", dict(channel=6, min_db=40, max_db=10), "02 03 06 0a 28, 02 02 06 0a 00"),
    ("set_fs", dict(fs=1), "02 04 01 00 00"),
    ("set_fs", dict(fs=3), ""),
    ("set_led", dict(led=150), "02 05 64 00 00"),
    ("set_pot_lock", dict(locked=True), "02 06 01 00 00"),
    ("set_pot_lock", dict(locked=False), "02 06 00 00 00"),
    # Yellow at -18 dB is not below red (-24 dB): it becomes red minus one unit.
    ("set_mref", dict(index=0, value=-4608), "02 07 00 e7 ff"),
    ("set_mref", dict(index=2, value=30000), "02 07 02 5a 00"),
    ("set_mref", dict(index=3, value=0), ""),
]


@scenario
def every_edit_reaches_device_as_exact_packet(lab):
    device, _, ws = start(lab, apply_control=False)
    device.set(**DEVICE_FIELDS)
    send_until_monitored(lab, device)

    for action, payload, expected in EDITS:
        ws.command(action, address=device.address, **payload)
        received = collect_controls(device, len(packets(expected)))
        assert [p.data.hex() for p in received] == packets(expected), \
            f"{action} {payload}: {[p.data.hex() for p in received]} != {packets(expected)}"
        assert all(p.source == SELECTED.host_address for p in received), [p.source for p in received]

    ws.command("set_fs", address="10.231.1.250", fs=2)
    assert collect_controls(device, 0) == []


@scenario
def gain_burst_is_coalesced_to_50ms_windows(lab):
    device, _, ws = start(lab, apply_control=False)
    send_until_monitored(lab, device)

    gains = [256 * step for step in range(1, 21)]
    edited_at = {}  # when each gain left the client: no decision to send it can come earlier
    for gain in gains:  # 20 moves of one fader in about 100 ms
        edited_at[gain] = time.monotonic()
        ws.command("set_channel", address=device.address, channel=0, state=strip(0, pdb=gain))
        time.sleep(0.005)
    received = collect_controls(device, 4, settle=0.3)

    inputs = [p for p in received if p.data[1] == 0x01]
    gains_sent = [p for p in received if p.data[1] == 0x02]
    # The input word is the same in every edit: it is coalesced in a window of its own.
    assert 1 <= len(inputs) < len(gains), f"{len(inputs)} input-configuration packets for {len(gains)} edits"
    assert {p.data.hex() for p in inputs} == set(packets("02 01 00 00 01")), inputs
    values = [int.from_bytes(p.data[3:5], "big", signed=True) for p in gains_sent]
    assert values[0] == gains[0], values
    assert values[-1] == gains[-1], f"the last move must be delivered: {values}"
    assert 2 <= len(values) < len(gains), f"not coalesced: {values}"
    assert all(value in edited_at for value in values) and values == sorted(set(values)), \
        f"gain packets must carry the edits' values in their order: {values}"
    # A window runs from the send decision, which the wire shows late by however long the send
    # took, and that varies under load. Both ends of a window are bounded without that delay: the
    # decision to send a value comes no earlier than the client sent it, and a packet reaches the
    # device no earlier than its own decision. So each gain packet arrives at least 50 ms after the
    # edit whose value the packet before it carried.
    since_decided = [later.t - edited_at[value] for value, later in zip(values, gains_sent[1:])]
    assert all(gap >= 0.050 for gap in since_decided), \
        f"gain packets inside the 50 ms window of the one before: {since_decided}"
    span = gains_sent[-1].t - inputs[0].t
    assert len(values) <= 2 + span / 0.05, f"{len(values)} gain packets over {span:.3f} s"


@scenario
def link_master_move_reaches_followers(lab):
    device, _, ws = start(lab, rate=20)
    device.set(pdb={0: -1024}, pot={0: [-12, 60], 1: [-12, 60]})
    wait_registered(lab, device.address, 5, lambda r: r["monitoring"] and r["monitoring"]["pdb"][0] == -1024,
                    "reporting channel 0 at -4 dB")

    # Channel 1 joins channel 0's link group at +2 dB: offset 512 - (-1024) = 1536.
    ws.command("set_channel", address=device.address, channel=1, state=strip(0, pdb=512))
    linked = wait_registered(lab, device.address, 5, lambda r: r["channels"][1]["link_id"] == 0
                             and r["monitoring"]["incfg"][1]["link_id"] == 0, "reporting channel 1 linked to 0")
    assert linked["channels"][1]["link_offset_pdb"] == 1536, linked["channels"][1]
    device.stream(0)  # from here on only the client moves gains
    time.sleep(0.1)
    device.controls()

    mark = ws.mark()
    ws.command("set_channel", address=device.address, channel=0, state=strip(0, pdb=-2048))
    received = collect_controls(device, 3)
    assert [p.data.hex() for p in received] == packets("02 01 00 00 01, 02 02 00 f8 00, 02 02 01 fe 00"), received
    ws.wait_for(lambda m: message_is("ChannelUpdate", address=device.address, channel=1)(m)
                and m["payload"]["state"]["pdb"] == -512, 2, mark, what="ChannelUpdate of follower 1 at -2 dB")

    # A master switched off takes its followers with it.
    time.sleep(0.1)
    ws.command("set_channel", address=device.address, channel=0, state=strip(0, pdb=-32768))
    received = collect_controls(device, 3)
    assert [p.data.hex() for p in received] == packets("02 01 00 00 01, 02 02 00 80 00, 02 02 01 80 00"), received


@scenario
def edits_before_first_monitoring_send_nothing(lab):
    device, _, ws = start(lab)
    assert wait_registered(lab, device.address)["monitoring"] is None

    mark = ws.mark()
    address = device.address
    ws.command("set_channel", address=address, channel=0, state=strip(0, pdb=2048, phantom=True))
    ws.command("set_pot_range", address=address, channel=1, min_db=10, max_db=20)
    ws.command("set_fs", address=address, fs=1)
    ws.command("set_led", address=address, led=10)
    ws.command("set_pot_lock", address=address, locked=True)
    ws.command("set_mref", address=address, index=0, value=-4608)
    # Every edit is still published to the clients.
    for kind, channel in (("ChannelUpdate", 0), ("ChannelUpdate", 1), ("FsUpdate", None), ("LedUpdate", None),
                          ("PotLockUpdate", None), ("MrefUpdate", None)):
        members = {"address": address} if channel is None else {"address": address, "channel": channel}
        ws.wait_for(message_is(kind, **members), 3, mark, what=kind)
    assert collect_controls(device, 0, settle=0.5) == []

    send_until_monitored(lab, device)
    ws.command("set_fs", address=address, fs=2)
    assert [p.data.hex() for p in collect_controls(device, 1)] == packets("02 04 02 00 00")
