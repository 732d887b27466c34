"""A WebSocket client that stopped reading catches up as soon as it reads again, though nothing new
is published by then.

The client, with a 4 KiB receive buffer, reads its greeting and stalls; a device streams until the
program's send queue to that client stops growing, then long enough for the event channel to go
round more than once; the stream stops and the client reads again. Within a second it must get
what was queued for it, then the state of the stream's last datagram, every state in order and no
DeviceList: what waited for it was the device's newest state, not everything it missed. The strict
client checks every frame.

What the kernel holds for the stalled client is what it must read before the current state. The
lab's loopback reads megabytes of it in a blink, a client on a LAN or a Wi-Fi takes a round trip for
each small window of it; so the program's socket to it may hold little more than one window and the
16 KiB of unsent data it takes, and the rest waits in the program, where newer states replace it."""

import asyncio
import subprocess
import time

from netlab import strict_ws
from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario
from .common import devices, wait_monitored

RATE = 200  # datagrams per second
RCVBUF = 4096
# The send queue has stopped growing once it is no larger than it was this long ago.
STEADY = 1.0
LONGEST_GROWTH = 20.0  # seconds the send queue may grow at most
PAST_STEADY = 2.0  # seconds streamed once it stopped: well past the event channel's 256 events
# The most a stalled client's socket may hold, sent or not: its receive window's worth in flight,
# the 16 KiB not yet sent that the socket takes and one write's last buffer past that, with room to
# spare. Without a bound the kernel grows it to megabytes on loopback.
MOST_QUEUED = 128 * 1024
CATCH_UP = 1.0  # seconds from reading again to the last datagram's state
STEP = 5.0  # seconds to wait for each thing that must come
GREETING = ("DeviceList", "InterfaceList", "InterfaceChanged", "ChannelNamesSnapshot")
CONNECTED = "WebSocket: client connected"
LAGGED = "WebSocket: client lagged, resending device snapshot"


def send_queue(netns, client_port):
    """The bytes the program's socket to the client holds unacknowledged (ss's Send-Q)."""
    out = subprocess.run(["ip", "netns", "exec", netns, "ss", "-tnH", f"( sport = :8080 and dport = :{client_port} )"],
                         capture_output=True, text=True, check=True, timeout=10).stdout
    rows = [line.split() for line in out.splitlines() if line.startswith("ESTAB")]
    if len(rows) != 1:
        raise AssertionError(f"no single connection to port {client_port}: {out!r}")
    return int(rows[0][2])


def until_steady(netns, client_port):
    """Samples the send queue until it stops growing; the samples as (seconds, bytes)."""
    started = time.monotonic()
    samples = []
    while True:
        now = time.monotonic() - started
        samples.append((now, send_queue(netns, client_port)))
        earlier = [size for t, size in samples if t <= now - STEADY]
        if earlier and samples[-1][1] > 0 and samples[-1][1] <= earlier[-1]:
            return samples
        if now > LONGEST_GROWTH:
            raise AssertionError(f"the send queue still grew after {LONGEST_GROWTH} s: {samples[-1][1]} bytes")
        time.sleep(0.1)


async def greeting(client):
    for kind in GREETING:
        message = await client.receive(STEP)
        if message.get("type") != kind:
            raise AssertionError(f"a {message.get('type')} in the greeting where a {kind} was due")


async def catch_up(client, address, last_seq):
    """What the client reads once it reads again: (the messages with their arrival times, when the
    last datagram's state came or None). Reads until that state came and nothing more for a while,
    or for STEP seconds."""
    got = []
    reached = None
    deadline = time.monotonic() + STEP
    while True:
        wait = deadline - time.monotonic() if reached is None else 0.5
        try:
            message = await client.receive(max(wait, 0.0))
        except asyncio.TimeoutError:
            return got, reached
        got.append((client.last_arrival, message))
        kind, payload = message.get("type"), message.get("payload")
        if reached is None and kind == "DeviceOnline" and payload["address"] == address \
                and payload["last_seq"] == last_seq:
            reached = client.last_arrival


def summary(got, since):
    """The kinds read, runs of one kind folded, with arrival times after `since`."""
    runs = []
    for t, message in got:
        kind = message.get("type")
        if runs and runs[-1][0] == kind:
            runs[-1][1] += 1
        else:
            runs.append([kind, 1, t - since])
    return ", ".join(f"{n} {kind} from {t:.2f} s" for kind, n, t in runs)


@scenario
def stalled_client_catches_up_when_it_reads_again(lab):
    device = lab.add_device()
    program = lab.start_program(SELECTED.interface)
    wait_until(lambda: device.address in devices(lab), 20, f"{device.address} registered")

    loop = lab.app_thread.call(asyncio.new_event_loop)
    lab.cleanup.push("close the stalled client's event loop", lambda: lab.app_thread.call(loop.close))

    def run(coroutine):
        """Runs the client's loop until `coroutine` is done; between two runs the client reads nothing."""
        return lab.app_thread.call(loop.run_until_complete, coroutine)

    client = run(strict_ws.connect(SELECTED.host_address, rcvbuf=RCVBUF, timeout=STEP))
    lab.cleanup.push("drop the stalled client", client.abort)
    run(greeting(client))
    client_address, client_port = client.local_address

    device.stream(RATE, meters=True)
    samples = until_steady(lab.topology.app, client_port)
    time.sleep(PAST_STEADY)
    last_seq = device.stop_stream()
    wait_monitored(lab, device.address, seq=last_seq)
    queued = send_queue(lab.topology.app, client_port)
    print(f"  send queue steady at {samples[-1][1]} bytes after {samples[-1][0]:.1f} s of streaming, "
          f"{queued} bytes at the stream's end (datagram {last_seq})")

    resumed = time.monotonic()
    got, reached = run(catch_up(client, device.address, last_seq))
    print(f"  read again: {summary(got, resumed) or 'nothing'}")

    lists = [i for i, (_, m) in enumerate(got) if m.get("type") == "DeviceList"]
    assert reached is not None, f"no DeviceOnline with datagram {last_seq}'s state within {STEP} s of reading again"
    assert reached - resumed <= CATCH_UP, f"the last datagram's state came {reached - resumed:.2f} s after " \
                                          f"reading again, more than {CATCH_UP} s"
    assert not lists, f"{len(lists)} DeviceLists"
    states = [m["payload"]["last_seq"] for _, m in got
              if m.get("type") == "DeviceOnline" and m["payload"]["address"] == device.address]
    assert states == sorted(set(states)), f"states out of order or repeated: {states}"

    assert queued <= MOST_QUEUED, f"the kernel held {queued} bytes of stale frames for the stalled client, " \
                                  f"more than {MOST_QUEUED}"

    remote = f"{client_address}:{client_port}"
    client_id = next(e["fields"]["client_id"] for e in program.log_messages(CONNECTED)
                     if e["fields"]["remote"] == remote)
    lags = [e for e in program.log_messages(LAGGED) if e["fields"]["client_id"] == client_id]
    assert not lags, f"the client's lag in the log: {lags}"
