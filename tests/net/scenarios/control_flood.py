"""One client that floods the program with edits, about 10,000 commands a second, as a buggy or
hostile page could: every kind of CONTROL packet stays within one per 50 ms for each device, kind
and channel (or meter reference), the last value of each arrives, nothing keeps arriving once the
program has taken in the last edit, and a gain beyond the channel's range is stored and sent as the
client gave it."""

import asyncio
import json
import time
from collections import defaultdict

import websockets

from netlab.clients import message_is
from netlab.topology import SELECTED

from . import scenario
from .common import collect_controls, send_until_monitored, wait_registered

RATE = 10_000     # commands a second
COMMANDS = 2_000  # of each flood; the sanitizer build takes them in far slower than they come
WINDOW = 0.050    # at most one packet per device, kind and slot in this time
# Codes of the kinds whose every packet carries a value that no other edit of its key carries, so a
# packet names the edit it came from.
UNIQUE_VALUES = {0x01, 0x02, 0x03, 0x07}
KINDS = {0x01: "incfg", 0x02: "pdb", 0x03: "pot", 0x04: "fs", 0x05: "led", 0x06: "pot_lock", 0x07: "mref"}
POT_CHANNELS = range(2, 8)


def command(action, **payload):
    return json.dumps({"action": action, "payload": payload}, separators=(",", ":"))


def key_of(packet):
    """(kind code, slot): the slot is the channel or meter reference, 0 for a setting of the device."""
    return packet[1], packet[2] if packet[1] in (0x01, 0x02, 0x03, 0x07) else 0


def channel_edits(address):
    """Edits of channels 0 and 1 in turn, every one with an input word and a gain that no other
    edit of its channel has: the four switches and the low cut in the word's low bits, a link
    group beyond the eight channels in its high byte, and odd gains across the channels' whole
    range. Returns [(command text, [packets it asks for])]."""
    edits = []
    for i in range(COMMANDS):
        channel, n = i % 2, i // 2
        flags, link = n % 128, 8 + n // 128
        gain = -29999 + 2 * n
        state = {"power": bool(flags & 1), "phantom": bool(flags & 2), "pad": bool(flags & 4),
                 "phase": bool(flags & 8), "lfcut": flags >> 4, "bypass": False, "link_id": link, "pdb": gain}
        word = flags | link << 8
        packets = [bytes([0x02, 0x01, channel, word >> 8, word & 0xFF]),
                   bytes([0x02, 0x02, channel]) + gain.to_bytes(2, "big", signed=True)]
        edits.append((command("set_channel", address=address, channel=channel, state=state), packets))
    return edits


def setting_edits(address):
    """Gain ranges of channels 2 to 7 (every pair of one channel its own), meter references
    (yellow and range, every level its own), sample rate, LED level and pot lock in turn. Returns as
    channel_edits does."""
    pairs = [(lo, hi) for lo in range(61) for hi in range(lo, 61)]
    edits = []
    counters = defaultdict(int)
    for i in range(COMMANDS):
        kind = i % 5
        n = counters[kind]
        counters[kind] += 1
        if kind == 0:
            channel = POT_CHANNELS[n % len(POT_CHANNELS)]
            lo, hi = pairs[n // len(POT_CHANNELS)]
            edits.append((command("set_pot_range", address=address, channel=channel, min_db=lo, max_db=hi),
                          [bytes([0x02, 0x03, channel, lo, hi])]))
        elif kind == 1:
            index, level = (2, 1536 + n // 2) if n % 2 else (0, -23040 + n // 2)
            edits.append((command("set_mref", address=address, index=index, value=level),
                          [bytes([0x02, 0x07, index]) + level.to_bytes(2, "big", signed=True)]))
        elif kind == 2:
            edits.append((command("set_fs", address=address, fs=n % 3), [bytes([0x02, 0x04, n % 3, 0, 0])]))
        elif kind == 3:
            edits.append((command("set_led", address=address, led=n % 101), [bytes([0x02, 0x05, n % 101, 0, 0])]))
        else:
            edits.append((command("set_pot_lock", address=address, locked=bool(n % 2)),
                          [bytes([0x02, 0x06, n % 2, 0, 0])]))
    return edits


def flood(url, texts):
    """In the app namespace: one WebSocket client that sends `texts` at RATE a second while it
    reads whatever the program sends, then pings. The program reads a client's next frame only once
    its last command has run, so the pong says that every command has been taken in. Returns the
    CLOCK_MONOTONIC time at which each text left, and when the pong came."""
    async def run():
        async with websockets.connect(url, max_size=None, ping_interval=None, close_timeout=1) as ws:
            async def drain():
                async for _ in ws:
                    pass
            reader = asyncio.create_task(drain())
            sent_at = []
            started = time.monotonic()
            for i, text in enumerate(texts):
                ahead = started + i / RATE - time.monotonic()
                if ahead > 0.001:
                    await asyncio.sleep(ahead)
                sent_at.append(time.monotonic())
                await ws.send(text)
            await asyncio.wait_for(await ws.ping(), 120)
            taken_at = time.monotonic()
            reader.cancel()
            return sent_at, taken_at
    return asyncio.run(run())


def check_flood(lab, device, name, edits):
    """Floods the program with `edits` and checks every (kind, slot) of what the device received."""
    device.controls()
    sent_at, taken_at = lab.app_thread.call(flood, f"ws://{SELECTED.host_address}:8080/ws",
                                            [text for text, _ in edits])
    received = collect_controls(device, 1, settle=0.5, timeout=10)

    # Per key: the time each packet value was asked for (unique kinds), in the order of the edits.
    asked = defaultdict(dict)
    first_asked = {}
    last_value = {}
    for (text, packets), at in zip(edits, sent_at):
        for packet in packets:
            key = key_of(packet)
            first_asked.setdefault(key, at)
            last_value[key] = packet
            if packet[1] in UNIQUE_VALUES:
                asked[key][packet] = at
    arrived = defaultdict(list)
    for p in received:
        arrived[key_of(p.data)].append(p)

    span = sent_at[-1] - sent_at[0]
    per_kind = defaultdict(int)
    for key, packets in arrived.items():
        per_kind[KINDS[key[0]]] += len(packets)
    print(f"  {name} flood: {len(edits)} commands in {span:.2f} s ({len(edits) / span:.0f}/s); CONTROL packets "
          f"per kind: {dict(per_kind)} over {len(arrived)} windows; the last arrived "
          f"{received[-1].t - sent_at[-1]:.3f} s after the client's last send" if received else "  no packets")

    assert set(arrived) == set(last_value), f"windows that got nothing: {set(last_value) - set(arrived)}"
    for key, packets in sorted(arrived.items()):
        label = f"{KINDS[key[0]]} slot {key[1]}"
        assert packets[-1].data == last_value[key], \
            f"{label}: the last packet {packets[-1].data.hex()} is not the last edit's {last_value[key].hex()}"
        most = 1 + (packets[-1].t - first_asked[key]) / WINDOW
        assert len(packets) <= most, f"{label}: {len(packets)} packets, at most {most:.0f} fit one per 50 ms"
        # Once the last edit is in, a window can only flush the value it holds (and one packet may
        # still be on its way).
        late = [p for p in packets if p.t > taken_at]
        assert len(late) <= 2, f"{label}: {len(late)} packets after the program had taken in the last edit"
        if key[0] in UNIQUE_VALUES:
            # A packet's send was decided no earlier than its edit left the client, and the next
            # packet of its window no earlier than one window after that decision.
            values = [asked[key].get(p.data) for p in packets]
            assert None not in values, f"{label}: a packet no edit asked for"
            assert values == sorted(values), f"{label}: packets out of the edits' order"
            gaps = [later.t - value for value, later in zip(values, packets[1:])]
            assert not gaps or min(gaps) >= WINDOW, f"{label}: a packet {min(gaps) * 1000:.1f} ms after the edit " \
                                                     f"whose value the packet before it carried"


@scenario
def control_flood_is_coalesced_per_device_kind_and_slot(lab):
    lab.add_decoy()
    device = lab.add_device(apply_control=False)
    lab.start_program(SELECTED.interface, log_filter="warn,vl_zaderivezu=info")
    ws = lab.connect_ws()
    wait_registered(lab, device.address)
    # Channels 0 and 1 take any gain; the others are off, so no range edit moves their gain.
    device.set(pot={0: [-128, 127], 1: [-128, 127]}, pdb={c: -32768 for c in POT_CHANNELS})
    send_until_monitored(lab, device)

    edits = channel_edits(device.address)
    check_flood(lab, device, "set_channel", edits)

    edits = setting_edits(device.address)
    check_flood(lab, device, "settings", edits)

    # A gain beyond the channel's range (the flood left it within 0 to 60 dB) is stored and goes to
    # the device as the client gave it.
    mark = ws.mark()
    ws.command("set_channel", address=device.address, channel=7,
               state={"power": True, "phantom": False, "pad": False, "phase": False, "lfcut": 0, "bypass": False,
                      "link_id": 7, "pdb": 32767})
    _, _, update = ws.wait_for(message_is("ChannelUpdate", address=device.address, channel=7), 5, mark,
                               what="ChannelUpdate of channel 7")
    assert update["payload"]["state"]["pdb"] == 32767, update
    gains = [p.data.hex() for p in collect_controls(device, 2) if p.data[1] == 0x02]
    assert gains == ["0202077fff"], gains
