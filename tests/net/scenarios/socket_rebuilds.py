"""WebSocket clients that connect one after another while the poller rebuilds its receive socket:
every client gets its 101 answer, the whole greeting, the events after it and the pong of a ping,
and once they have all closed, the program's descriptors and sessions come back.

Sixty-four devices stream meters that change with every datagram, so the DeviceList runs to a few
hundred kB (several 64 KiB slices of one write) and differs from one client to the next; one more
device keeps going silent for longer than the poller's 1 s, so that a rebuild is asked for all the
time and happens whenever the cooldown lets it. Every client is read by the strict client, which
checks each frame it is sent."""

import asyncio
import threading
import time
from datetime import datetime

from netlab import greeted_client
from netlab.slow_clients import allow_descriptors
from netlab.topology import SELECTED
from netlab.simulators import unique_label
from netlab.wait import wait_until

from . import scenario
from .common import REBUILDING, devices

STREAMING = 64
RATE = 20  # datagrams per second and device
FLAP = 1.5  # seconds silent, then as long streaming
# The first rebuild comes soon after the silent device is registered, the next once the 30 s
# cooldown is over.
REBUILDS = 2
AFTER_LAST_REBUILD = 3.0  # seconds of clients after the last rebuild
LONGEST = 50.0  # seconds of clients at most
WORKERS = 4  # clients at a time
STEP = 5.0  # seconds a client waits for each thing it is due
# The window's own connection and the program's other descriptors may move a little meanwhile.
SLACK = 8
LOG_FILTER = "warn,vl_zaderivezu=debug"
CONNECTED = "WebSocket: client connected"
DISCONNECTED = "WebSocket: client disconnected"


async def connect_in_a_loop(addresses, stop):
    """Clients from WORKERS loops until `stop` is set: a list of (wall-clock start, wall-clock end,
    problem or None)."""
    results = []

    async def worker():
        while not stop.is_set():
            started = time.time()
            problem = await greeted_client.visit(SELECTED.host_address, addresses, STEP)
            results.append((started, time.time(), problem))

    await asyncio.gather(*(worker() for _ in range(WORKERS)))
    return results


def open_sessions(program):
    """The sessions of clients on the LAN (not the window's) that logged their start and not yet
    their end."""
    def ids(message):
        return {event["fields"]["client_id"] for event in program.log_messages(message)
                if event["fields"]["remote"].startswith(f"{SELECTED.host_address}:")}
    return len(ids(CONNECTED) - ids(DISCONNECTED))


def rebuild_times(program):
    """The wall-clock times of the socket rebuilds logged so far."""
    return [datetime.fromisoformat(event["timestamp"]).timestamp() for event in program.log_messages(REBUILDING)]


@scenario
def clients_get_greeting_and_events_across_socket_rebuilds(lab):
    lab.add_decoy()
    simulator = lab.add_simulator()
    streaming = [simulator.add_device(simulator.namespace.address, unique_label("MK8"))]
    streaming += [simulator.add_device(lab.topology.add_address(simulator.namespace), unique_label("MK8"))
                  for _ in range(STREAMING - 1)]
    flapping = simulator.add_device(lab.topology.add_address(simulator.namespace), unique_label("MK8"))
    simulator.announce(streaming + [flapping])
    for device in streaming:
        device.stream(RATE, meters=True)
    program = lab.start_program(SELECTED.interface, log_filter=LOG_FILTER)
    wanted = {device.address for device in streaming + [flapping]}
    wait_until(lambda: wanted <= set(devices(lab)), 20, f"all {len(wanted)} devices registered")
    allow_descriptors(WORKERS * 4 + 256)
    before = program.open_descriptors()
    sessions_before = open_sessions(program)

    started = time.time()
    stop = threading.Event()
    clients = lab.app_thread.submit(lambda: asyncio.run(connect_in_a_loop(wanted, stop)))
    while not clients.done():
        flapping.stream(0)
        time.sleep(FLAP)
        flapping.stream(RATE)
        time.sleep(FLAP)
        rebuilt = rebuild_times(program)
        if (len(rebuilt) >= REBUILDS and time.time() - rebuilt[-1] > AFTER_LAST_REBUILD) \
                or time.time() - started > LONGEST:
            stop.set()
    results = clients.result()

    rebuilt = [t for t in rebuild_times(program) if started <= t]
    failed = [(t, problem) for t, _, problem in results if problem]
    print(f"  {len(results)} clients over {time.time() - started:.0f} s, {len(failed)} failed; "
          f"rebuilds {[f'{t - started:.1f}' for t in rebuilt]} s after the first client")
    for t, problem in failed[:10]:
        print(f"  client at {t - started:.2f} s: {problem}")
    assert any(begun <= t <= ended for t in rebuilt for begun, ended, _ in results), \
        "no client was connecting while the socket was rebuilt"

    # Whatever the clients met, the program must let go of every one of them.
    problems = [f"{len(failed)} of {len(results)} clients did not get all they were due"] if failed else []
    released = ((lambda: program.open_descriptors() <= before + SLACK, f"the descriptors to fall back near {before}"),
                (lambda: open_sessions(program) == sessions_before, "a disconnection for every connection"))
    for condition, what in released:
        try:
            wait_until(condition, 10, what, interval=0.5)
        except AssertionError as error:
            problems.append(str(error))
    print(f"  open descriptors: {before} before, {program.open_descriptors()} after; "
          f"sessions open: {sessions_before} before, {open_sessions(program)} after")
    assert not problems, "; ".join(problems)
