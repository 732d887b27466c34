"""Thousands of device services announced at once from one host: discovery stays within the DNS-SD
daemon's limits, a real device announced after them is found within seconds, and the flood's devices
go when their services are withdrawn. The lab's avahi-daemon keeps more records than its default, so
that what the flood meets is the program's own handling, not the daemon's cache."""

import time

from netlab.simulators import unique_label
from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario
from .common import devices

FLOOD = 1500  # more services than the daemon lets one client hold a resolver for (1,024 objects)


@scenario
def real_device_is_found_during_a_flood_and_the_flood_leaves_with_its_services(lab):
    lab.avahi.restart_with_cache(16 * FLOOD)
    decoy = lab.add_decoy()
    flood = lab.add_flood()
    simulator = lab.add_simulator()
    lab.start_program(SELECTED.interface)

    for _ in range(2):  # announced twice, as responders do, so that no packet the daemon missed loses a service
        flood.announce(FLOOD, rate=50)
    label = unique_label("MK8")
    while f"{label}._veltran._udp.local." in flood.instance_names():
        label = unique_label("MK8")
    device = simulator.add_device(simulator.namespace.address, label)
    device.announce()
    announced = time.monotonic()
    device.stream(20)

    wait_until(lambda: device.address in devices(lab), 5, "the real device within 5 s of its announcement")
    print(f"  the real device is there {time.monotonic() - announced:.1f} s after its announcement")
    flood_addresses = flood.addresses()
    wait_until(lambda: len(flood_addresses & set(devices(lab))) == FLOOD, 60, "every device of the flood")

    # Said twice, as the announcements were: 12 instances a packet, so one goodbye that the daemon
    # missed on a busy machine would leave 12 devices until their records expire.
    withdrawn = flood.withdraw(rate=50)["t"]
    flood.withdraw(rate=50)
    wait_until(lambda: not flood_addresses & set(devices(lab)), 10, "the flood's devices to go with their services")
    print(f"  the flood's devices went within {time.monotonic() - withdrawn:.1f} s of the withdrawal")
    assert device.address in devices(lab) and decoy.address not in devices(lab)
    console = lab.program.console_text()
    for warning in ("Could not start resolving a service", "Failed to resolve service", "not followed"):
        assert warning not in console, warning
    assert "Too many objects" not in lab.avahi.log_text()
