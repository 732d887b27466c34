"""A WebSocket client that vanishes without a FIN (its link goes down, as a phone's that leaves the
Wi-Fi) loses its session within about 2 minutes with the usual "client disconnected" line, whether
the program has nothing to send it or keeps sending it events; a page on the same LAN that only
watches keeps its session all the while. Each client runs in a namespace of its own on the
selected LAN, so that its link can go down under it."""

import time

from netlab.clients import WsClient, message_is
from netlab.netns import ip
from netlab.topology import DEVICE_INTERFACE, SELECTED
from netlab.wait import wait_until

from . import waiting_scenario

URL = f"ws://{SELECTED.host_address}:8080/ws"
DISCONNECTED = "WebSocket: client disconnected"
# A silent connection is probed after 60 s, then every 10 s, 6 times; data that is never
# acknowledged is given up after as long.
GIVEN_UP_AFTER = 120.0
# How late the kernel's verdict and the log line may come on a machine busy with other work.
LATENESS = 20.0


class Page:
    """A WebSocket client in a namespace of its own on the selected LAN; the lab's thread only."""

    def __init__(self, lab):
        self.namespace = lab.topology.add_device_namespace(SELECTED)
        self.client = WsClient(self.namespace.netns, URL)
        lab.cleanup.push("close a WebSocket client", self.client.close)
        self.client.wait_for(message_is("ChannelNamesSnapshot"), 10, what="the greeting")
        address, port = self.client.local_address
        self.remote = f"{address}:{port}"

    def vanish(self):
        """Its link goes down: nothing it sends or is sent gets through, and nothing says so."""
        ip("-n", self.namespace.netns, "link", "set", DEVICE_INTERFACE, "down")

    def pin_address(self, lab):
        """The program's side holds the client's hardware address for good: no address resolution."""
        link = ip("-n", self.namespace.netns, "-o", "link", "show", DEVICE_INTERFACE).split()
        mac = link[link.index("link/ether") + 1]
        ip("-n", lab.topology.app, "neigh", "replace", self.namespace.address, "lladdr", mac,
           "dev", SELECTED.interface, "nud", "permanent")

    def forget_address(self, lab):
        """The program's side forgets the hardware address: the next packet to it needs a resolution."""
        ip("-n", lab.topology.app, "neigh", "del", self.namespace.address, "dev", SELECTED.interface)

    def disconnected(self, lab):
        return [e for e in lab.program.log_messages(DISCONNECTED) if e["fields"].get("remote") == self.remote]


def session_ends_and_watcher_stays(lab, watcher, gone, forget_address_after=None):
    vanished_at = time.monotonic()
    gone.vanish()
    if forget_address_after is not None:
        time.sleep(forget_address_after)
        gone.forget_address(lab)
    wait_until(lambda: gone.disconnected(lab), GIVEN_UP_AFTER + LATENESS - (time.monotonic() - vanished_at),
               f"the session of the client that vanished ({gone.remote}) to end "
               f"within {GIVEN_UP_AFTER + LATENESS:.0f} s of its vanishing")
    took = time.monotonic() - vanished_at
    print(f"  session of the vanished client ended {took:.1f} s after its link went down")
    assert not watcher.disconnected(lab), f"the watching page lost its session: {watcher.disconnected(lab)}"
    assert not watcher.client.closed, "the watching page's connection closed"
    watcher.client.ping()


@waiting_scenario
def vanished_silent_client_loses_its_session(lab):
    """Nothing is published: only the kernel's keep-alive probes can find the client gone."""
    lab.start_program(SELECTED.interface)
    watcher, gone = Page(lab), Page(lab)
    session_ends_and_watcher_stays(lab, watcher, gone)


@waiting_scenario
def vanished_client_loses_its_session_while_sent_events(lab):
    """A device streams: what is sent to the vanished client is never acknowledged, while the
    watching page reads and acknowledges every event. The program's side knows the client's
    hardware address until 75 s after it vanished, and then no more: its retransmissions, whose
    back-off doubles from about 0.2 s, go out at about 51 s and 102 s, and the one at 102 s meets an
    address resolution that fails. The "host unreachable" that follows makes the kernel shorten its
    back-off without regard to its limit for unacknowledged data, and puts its own verdict off to
    about 155 s. Left to chance, the address is lost at such a moment in about 1 run of 4."""
    device = lab.add_device()
    device.stream(20)
    lab.start_program(SELECTED.interface)
    watcher, gone = Page(lab), Page(lab)
    watcher.client.wait_for(message_is("DeviceOnline", address=device.address), 15, what="the device's events")
    gone.pin_address(lab)
    session_ends_and_watcher_stays(lab, watcher, gone, forget_address_after=75.0)
    mark = watcher.client.mark()
    watcher.client.wait_for(message_is("DeviceOnline", address=device.address), 5, mark,
                            what="events after the other client's session ended")
