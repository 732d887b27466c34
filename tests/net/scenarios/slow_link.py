"""A page behind a link that cannot carry every event lives on each device's newest state.

Sixty-four devices stream meters that change with every datagram, far more than a 1 Mbit/s link
carries; a client in a namespace of its own reads through such a link (a token bucket on the
switch's port towards it) for a quarter of a minute. The strict client checks every frame. What it shows of
each device must be new (a state young when it arrives, at p99), every device's
state must come again and again, the page must never go silent for the 3 s after which it gives the
connection up, no device's state may come after a newer one of it, and after its greeting it must
get no DeviceList and the program must log no lag of it. The ages are taken once the connection
has settled: right after the greeting, TCP's slow start overfills the link's queue for a moment."""

import time

from netlab.slow_link import PAGE_SILENCE_LIMIT, SlowLinkReader, limit_rate
from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario
from .common import devices, streaming_devices

STREAMING = 64
RATE = 20  # datagrams per second and device
LINK = "1mbit"
READ_FOR = 15.0  # seconds: once settled, about four rounds of every device's state
SETTLE = 5.0  # seconds after the greeting before the ages count
# The goal, 1 s at p99, is a Release build's, measured by bench/slow_links; the sanitizer build that
# CI runs, on a machine busy with other work, takes longer to hand a datagram's state on. This still
# tells a device's newest state from one that waited behind the others: a round of every device's
# state takes 1.8 s at 1 Mbit/s.
MOST_AGE_P99 = 2.5  # seconds
# A round of every device's state takes about 1.8 s at 1 Mbit/s; a device may wait two rounds.
LONGEST_UNREFRESHED = 4.0
LAGGED = "WebSocket: client lagged, resending device snapshot"
CONNECTED = "WebSocket: client connected"


@scenario
def slow_link_gets_each_devices_newest_state(lab):
    streaming = streaming_devices(lab, STREAMING, RATE, meters=True)
    program = lab.start_program(SELECTED.interface)
    wanted = {device.address for device in streaming}
    wait_until(lambda: wanted <= set(devices(lab)), 30, f"all {len(wanted)} devices registered")

    page = lab.topology.add_device_namespace(SELECTED)
    limit_rate(lab, page, LINK)
    reader = SlowLinkReader(lab, page, SELECTED.host_address)
    time.sleep(READ_FOR)
    reader.stop()

    figures = reader.figures()
    settled = reader.figures(since=reader.greeted_at() + SETTLE)
    figures.update({key: settled[key] for key in ("age_p50", "age_p99", "age_max")})
    print(f"  behind {LINK}: {figures['states']} states of {figures['devices']} devices in {READ_FOR:.0f} s, "
          f"age once settled p50 {figures['age_p50']:.2f} s, p99 {figures['age_p99']:.2f} s, max {figures['age_max']:.2f} s; "
          f"longest gap {figures['longest_gap']:.2f} s, longest without a device's refresh "
          f"{figures['longest_unrefreshed']:.2f} s; {figures['lists']} DeviceLists after the greeting")
    address, port = reader.local_address
    client_id = next(e["fields"]["client_id"] for e in program.log_messages(CONNECTED)
                     if e["fields"]["remote"] == f"{address}:{port}")
    lags = [e for e in program.log_messages(LAGGED) if e["fields"]["client_id"] == client_id]

    assert figures["lists"] == 0, f"{figures['lists']} DeviceLists after the greeting"
    assert not lags, f"the program logged the client's lag: {lags[:3]}"
    assert not reader.out_of_order(), f"states older than one before them: {reader.out_of_order()[:10]}"
    assert figures["devices"] == STREAMING, f"states of {figures['devices']} devices, not {STREAMING}"
    assert figures["longest_gap"] < PAGE_SILENCE_LIMIT, \
        f"the page heard nothing for {figures['longest_gap']:.2f} s and would have dropped the connection"
    assert figures["longest_unrefreshed"] <= LONGEST_UNREFRESHED, \
        f"a device's state went {figures['longest_unrefreshed']:.2f} s without a refresh"
    assert figures["age_p99"] <= MOST_AGE_P99, f"states {figures['age_p99']:.2f} s old at p99"
