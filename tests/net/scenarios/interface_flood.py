"""A client that floods set_interface at 10,000 commands a second (the short version of
bench/interface_flood): the name of the active interface, a name the host does not have, and two
names in turn. Switches that come faster than one can be carried out are merged, so each flood
costs a few switches a second however fast it comes; after each, the interface asked for last is
active with every device on it listed within 5 s; no browse is ever refused (no "mDNS browser
crashed"); and the lines the floods cause stay a handful per client."""

from netlab.interface_flood import InterfaceFlood
from netlab.simulators import unique_label
from netlab.topology import DECOY, SELECTED
from netlab.wait import wait_until

from . import scenario

RATE = 10_000
SECONDS = 2.0
LISTED_WITHIN = 5.0
# A switch is under way until the device poller has started again, which takes at least its pause
# of 100 ms between sockets: no more than ten a second, and one under way when the flood began.
MOST_SWITCHES = int(SECONDS / 0.1) + 2
# Per message: a burst of 10 lines for each of the three attacking clients, then about one a second.
MOST_LINES = 60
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
    for name, names, expected in FLOODS:
        report = flood.start(names, RATE, SECONDS, after=0.5).result(SECONDS + 60)
        switches = len(report.during("InterfaceChanged"))
        wait_until(lambda: listed_on(expected), LISTED_WITHIN, f"{expected.interface} and its devices after {name}",
                   interval=0.1)
        print(f"  {name}: {report.sent} commands at {report.rate:.0f}/s, {switches} switches seen by the victim")
        assert switches <= MOST_SWITCHES, f"{name}: {switches} switches in {SECONDS} s"

    crashed = lab.program.log_messages("mDNS browser crashed")
    assert not crashed, crashed
    counts = {message: len(lab.program.log_messages(message)) for message in SET_INTERFACE_LINES}
    print(f"  lines: {counts}")
    assert all(count <= MOST_LINES for count in counts.values()), counts
