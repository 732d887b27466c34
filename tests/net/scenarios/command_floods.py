"""One client flooding the program with what it may send, and what another client pays for it: a
strict client that reads every frame, beside the attacker (tests/net/ws_flood.py, on the same strict
client, in a namespace of its own), while devices stream. Valid edits are left out: each is
published to every client, as it must be, and the benchmark bench/hostile_clients measures them
with a reader that keeps up with any rate."""

import asyncio
import collections
import json
import time

from netlab import strict_ws
from netlab.topology import SELECTED
from netlab.wait import wait_until
from netlab.ws_flood import WsFloods

from . import scenario
from .common import devices

DEVICES = 2
RATE = 50  # datagrams per second and device
FLOOD_SECONDS = 2.0
AFTER = 1.0  # seconds the other client keeps reading after the flood
REFRESH_WINDOW = 0.25  # the most often a requested DeviceList goes out
KEPT = 0.95  # the share of its events the other client must get
ABSENT = "10.231.1.250"


def command(action, **payload):
    return json.dumps({"action": action, "payload": payload})


# (what the attacker sends, ws_flood kind, frames a second, text, whether it reads, one write a frame)
FLOODS = [
    ("refresh_devices", "text", 2000, '{"action":"refresh_devices"}', True, False),
    ("set_fs out of range", "text", 10_000, command("set_fs", address="{live}", fs=3), True, False),
    ("set_mref of a device not there", "text", 10_000, command("set_mref", address=ABSENT, index=0, value=0), True,
     False),
    ("send_command", "text", 10_000, command("send_command", address="{live}", data="x" * 200), True, False),
    ("set_channel_name out of bounds", "text", 10_000,
     command("set_channel_name", device_name="d", channel=64, name="x"), True, False),
    ("text that is no JSON", "text", 10_000, '{"action":', True, False),
    ("one-byte fragments, a segment each", "fragments", 5000, command("set_fs", address=ABSENT, fs=1), True, True),
    ("pings, reading the pongs", "ping", 10_000, None, True, False),
    ("pings, never reading", "ping", 10_000, None, False, False),
    ("binary frames", "binary", 10_000, None, True, False),
    ("messages over the size limit", "oversized", 50, None, True, False),
    ("frames that break the protocol", "malformed", 200, None, True, False),
]


class Seen:
    """What the other client got: how many messages of each type, and the sequence numbers of each
    device's DeviceOnline events."""

    def __init__(self):
        self.types = collections.Counter()
        self.numbers = collections.defaultdict(set)

    def kept(self):
        """The share of each device's datagrams between the first and the last it saw whose event
        came: an event that never came leaves a gap, however late the others came."""
        got = sum(len(numbers) for numbers in self.numbers.values())
        span = sum(max(numbers) - min(numbers) + 1 for numbers in self.numbers.values())
        return got / span if span else 0.0


async def read_everything(seconds):
    """A client that reads everything for `seconds`."""
    client = await strict_ws.connect(SELECTED.host_address)
    seen = Seen()
    try:
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            try:
                message = await client.receive(timeout=left)
            except asyncio.TimeoutError:
                break
            seen.types[message["type"]] += 1
            if message["type"] == "DeviceOnline":
                seen.numbers[message["payload"]["address"]].add(message["payload"]["last_seq"])
    finally:
        client.abort()
    return seen


def streaming_devices(lab):
    lab.add_decoy()
    simulator = lab.add_simulator()
    addresses = [simulator.namespace.address] + [lab.topology.add_address(simulator.namespace)
                                                 for _ in range(DEVICES - 1)]
    streaming = [simulator.add_device(address, f"MK8-F{n:05X}") for n, address in enumerate(addresses)]
    simulator.announce(streaming)
    lab.start_program(SELECTED.interface)
    wait_until(lambda: len(devices(lab)) == DEVICES, 20, f"{DEVICES} devices registered")
    for device in streaming:
        device.stream(RATE)
    return addresses


@scenario
def hostile_floods_leave_other_clients_their_events(lab):
    """Each kind of hostile client at full rate: another client still gets its share of the
    streaming devices' events, and 2,000 refresh_devices a second give it one DeviceList a window,
    not one a request."""
    live = streaming_devices(lab)[0]
    floods = WsFloods(lab)
    reading = FLOOD_SECONDS + AFTER
    most_lists = int(reading / REFRESH_WINDOW) + 1
    failures = []
    for what, kind, rate, text, read, each in FLOODS:
        victim = lab.app_thread.submit(asyncio.run, read_everything(reading))
        text = text.replace("{live}", live) if text else None
        flood = floods.run(kind, rate, FLOOD_SECONDS, text=text, read=read, each=each)
        seen = victim.result(timeout=60)
        lists = seen.types["DeviceList"] - 1  # the greeting's
        print(f"  {what}: {flood['frames'] / flood['seconds']:.0f} frames/s on {flood['connections']} connections; "
              f"the other client got {seen.types['DeviceOnline']} DeviceOnline, {seen.kept():.1%} of the devices' "
              f"events, and {lists} lists", flush=True)
        if seen.kept() < KEPT or lists > most_lists:
            failures.append(f"{what}: {seen.kept():.1%} of the events, {dict(seen.types)}")
    assert not failures, "; ".join(failures)
