"""A client that floods set_interface at 10,000 commands a second (the short version of
bench/interface_flood): the name of the active interface, a name the host does not have, and two
names in turn. Switches that come faster than one can be carried out are merged, so each flood
costs a few switches a second however fast it comes; after each, the interface asked for last is
active with every device on it listed within 5 s; no browse is ever refused (no "mDNS browser
crashed"); and the lines the floods cause stay a handful per client."""

import math

from netlab.interface_flood import InterfaceFlood
from netlab.simulators import unique_label
from netlab.topology import DECOY, SELECTED
from netlab.wait import wait_until

from . import scenario

RATE = 10_000
SECONDS = 2.0
LISTED_WITHIN = 5.0
# A switch begins no sooner than a second after the one before: one a second, and one under way
# when the flood began.
MOST_SWITCHES = int(SECONDS / 1.0) + 2
# Every attacker, and the victim, speak from one address, so each kind of line has one budget: a
# burst of 10, then one a second for as long as the server reads commands (a debug build reads a
# flood for several times as long as it was sent), and a few more for the start-up's own switch
# and for the switches still under way once the last command was read.
LINES_BURST = 10
LINES_PER_SECOND = 1
LINES_BESIDE = 3
SET_INTERFACE_LINES = ("WS command: set_interface", "WS command: set_interface failed", "Interface not found",
                       "Switching network interface", "Cleared all devices (interface change)")
FLOODS = [("the active name", [SELECTED.interface], SELECTED), ("an unknown name", ["nosuch0"], SELECTED),
          ("two names in turn", [SELECTED.interface, DECOY.interface], DECOY)]


def add_devices(lab, lan, count):
    simulator = lab.add_simulator(lan)
    addresses = [simulator.namespace.address] + [lab.topology.add_address(simulator.namespace) for _ in range(count - 1)]
    devices = [simulator.add_device(address, unique_label("MK8")) for address in addresses]
    simulator.announce(devices)
    for device in devices:
        device.stream(20)
    return set(addresses)


@scenario
def set_interface_floods_are_merged_and_leave_discovery_alive(lab):
    addresses = {SELECTED: add_devices(lab, SELECTED, 2), DECOY: add_devices(lab, DECOY, 1)}
    lab.start_program(SELECTED.interface, log_filter=None)

    def listed_on(lan):
        state = lab.rest.get_json("/api/state")
        return state["active_interface"] == lan.interface and \
            {record["address"] for record in state["devices"]} == addresses[lan]

    wait_until(lambda: listed_on(SELECTED), 30, "the devices of lan0 listed")
    flood = InterfaceFlood(lab, SELECTED.host_address)
    reports = []
    for name, names, expected in FLOODS:
        report = flood.start(names, RATE, SECONDS, after=0.5).result(SECONDS + 120)
        reports.append(report)
        switches = len(report.during("InterfaceChanged"))
        wait_until(lambda: listed_on(expected), LISTED_WITHIN, f"{expected.interface} and its devices after {name}",
                   interval=0.1)
        print(f"  {name}: {report.sent} commands at {report.rate:.0f}/s, {switches} switches seen by the victim")
        assert switches <= MOST_SWITCHES, f"{name}: {switches} switches in {SECONDS} s"

    crashed = lab.program.log_messages("mDNS browser crashed")
    assert not crashed, crashed
    counts = {message: len(lab.program.log_messages(message)) for message in SET_INTERFACE_LINES}
    reading = reports[-1].read - reports[0].started
    most_lines = LINES_BURST + math.ceil(reading * LINES_PER_SECOND) + LINES_BESIDE
    print(f"  lines: {counts}, at most {most_lines} for {reading:.1f} s of reading floods")
    assert all(count <= most_lines for count in counts.values()), (counts, most_lines)
