"""What most scenarios start from, and how they look at the program: over REST for the registry,
over the WebSocket for the events, at the simulator for the CONTROL datagrams."""

import json
import time

from netlab.simulators import unique_label
from netlab.topology import SELECTED
from netlab.wait import wait_until


def start(lab, rate=None, apply_control=True):
    """The decoy streaming on its LAN, one device on the selected LAN (streaming at `rate` when
    given), the program on lan0 and a WebSocket client, once the program has registered the device.
    Returns (device, decoy, ws)."""
    decoy = lab.add_decoy()
    device = lab.add_device(apply_control=apply_control)
    if rate:
        device.stream(rate)
    lab.start_program(SELECTED.interface)
    ws = lab.connect_ws()
    wait_registered(lab, device.address)
    return device, decoy, ws


def streaming_devices(lab, count, rate, meters=False):
    """`count` devices of one simulator on the selected LAN, announced and streaming at `rate`
    datagrams per second each (with meters that move, when `meters`)."""
    simulator = lab.add_simulator()
    streaming = [simulator.add_device(simulator.namespace.address, unique_label("MK8"))]
    streaming += [simulator.add_device(lab.topology.add_address(simulator.namespace), unique_label("MK8"))
                  for _ in range(count - 1)]
    simulator.announce(streaming)
    for device in streaming:
        device.stream(rate, meters=meters)
    return streaming


def devices(lab):
    return {record["address"]: record for record in lab.rest.get_json("/api/devices")}


def wait_registered(lab, address, timeout=15.0, condition=lambda record: True, what="registered"):
    """The device's REST record once it is registered and satisfies `condition`."""
    return wait_until(lambda: (lambda r: r if r and condition(r) else None)(devices(lab).get(address)),
                      timeout, f"{address} {what} over REST")


def wait_monitored(lab, address, seq=None, timeout=5.0):
    """The REST record once it holds a MONITORING record (with sequence number `seq` when given)."""
    return wait_registered(lab, address, timeout,
                           lambda r: r["monitoring"] is not None and (seq is None or r["last_seq"] == seq),
                           f"monitored (seq {seq})")


def send_until_monitored(lab, device, attempts=5):
    """Sends single MONITORING datagrams until the program holds one. Soon after it registers a
    device that has not been heard, the poller rebuilds its socket once; a datagram that arrives
    in that gap is lost, as a real device's would be."""
    for _ in range(attempts):
        device.send()
        try:
            return wait_monitored(lab, device.address, timeout=1.0)
        except AssertionError:
            continue
    raise AssertionError(f"{attempts} MONITORING datagrams from {device.address} never reached the registry")


def packets(data_hex):
    """'02 01 03 03 13, 02 02 ...' as a list of hex strings without blanks."""
    return [packet.replace(" ", "").lower() for packet in data_hex.split(",") if packet.strip()]


def collect_controls(device, expected_count, settle=0.3, timeout=3.0):
    """Every CONTROL datagram the device receives until `expected_count` have come and `settle`
    seconds passed without another."""
    received = []
    deadline = time.monotonic() + timeout
    quiet_since = time.monotonic()
    while time.monotonic() < deadline:
        new = device.controls()
        if new:
            received += new
            quiet_since = time.monotonic()
        elif len(received) >= expected_count and time.monotonic() - quiet_since >= settle:
            break
        time.sleep(0.02)
    return received


def mentions(message, *texts):
    """Whether the JSON text of a message contains any of `texts`."""
    text = json.dumps(message)
    return any(t in text for t in texts)


REBUILDING = "RX socket suspected wedged \u2014 rebuilding (devices preserved)"
SOCKET_READY = "multicast RX socket ready"


def wait_first_rebuild_done(lab, timeout=5.0):
    """A device that discovery registered but that has not sent MONITORING makes the watch ask for
    a socket rebuild at once; the first is carried out at once, the next not within 30 s. A new
    socket starts with an empty sequence table, so a scenario about sequence numbers waits until
    the first rebuild is over."""
    wait_until(lambda: lab.program.log_messages(REBUILDING), timeout, "the poller's first socket rebuild")
    wait_until(lambda: len(lab.program.log_messages(SOCKET_READY)) >= 2, timeout, "the rebuilt socket")
