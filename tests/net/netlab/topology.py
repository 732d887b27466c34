"""The lab's network: namespace `app` (the program and avahi-daemon) with two veth links, the
selected LAN (10.231.1.1/24 on lan0) and the decoy LAN (10.231.2.1/24 on decoy0). Each LAN is a
bridge in a switch namespace, so any number of device namespaces can join it. No namespace has a
default route, and nothing here touches the root namespace. Used from the lab's thread only."""

from dataclasses import dataclass

from .netns import ip

DEVICE_INTERFACE = "eth0"


@dataclass(frozen=True)
class Lan:
    """One LAN of the lab; immutable."""

    interface: str  # the program's interface in the app namespace
    subnet: str  # the first three octets of the LAN's /24
    bridge: str

    @property
    def host_address(self):
        return f"{self.subnet}.1"


SELECTED = Lan("lan0", "10.231.1", "br-lan")
DECOY = Lan("decoy0", "10.231.2", "br-decoy")


@dataclass(frozen=True)
class DeviceNamespace:
    """A device namespace, its LAN and its first address; immutable."""

    netns: str
    lan: Lan
    address: str


class Topology:
    """The lab's namespaces and links; the lab's thread only."""

    def __init__(self, prefix, cleanup):
        self.prefix = prefix
        self._cleanup = cleanup
        self._ports = 0
        self._device_namespaces = 0
        self._next_host = {SELECTED: 2, DECOY: 2}
        self.app = self._add_netns("app")
        self.switch = self._add_netns("sw")
        for lan in (SELECTED, DECOY):
            ip("-n", self.switch, "link", "add", lan.bridge, "type", "bridge", "mcast_snooping", "0")
            ip("-n", self.switch, "link", "set", lan.bridge, "up")
            self._plug(self.app, lan.interface, lan, f"{lan.host_address}/24")

    def _add_netns(self, suffix):
        name = f"{self.prefix}-{suffix}"
        ip("netns", "add", name)
        self._cleanup.push(f"delete namespace {name}", lambda: ip("netns", "del", name))
        ip("-n", name, "link", "set", "lo", "up")
        return name

    def _plug(self, netns, interface, lan, address_with_prefix):
        """A veth from the LAN's bridge to `interface` in `netns`, with its address, up."""
        self._ports += 1
        port = f"p{self._ports}"
        ip("-n", self.switch, "link", "add", port, "type", "veth", "peer", "name", interface, "netns", netns)
        ip("-n", self.switch, "link", "set", port, "master", lan.bridge, "up")
        ip("-n", netns, "addr", "add", address_with_prefix, "dev", interface)
        ip("-n", netns, "link", "set", interface, "up")

    def unplug(self, lan):
        """The program's link to `lan` removed, as an adapter pulled out."""
        ip("-n", self.app, "link", "del", lan.interface)

    def plug_back(self, lan):
        """The program's link to `lan` made again under its name and address, as an adapter plugged
        in again: the interface comes back with a new index."""
        self._plug(self.app, lan.interface, lan, f"{lan.host_address}/24")

    def set_link(self, lan, up):
        """The program's interface on `lan` brought down or up again, its address kept."""
        ip("-n", self.app, "link", "set", lan.interface, "up" if up else "down")

    def interface_index(self, netns, interface):
        return int(ip("-n", netns, "-o", "link", "show", interface).split(":", 1)[0])

    def allocate_address(self, lan):
        host = self._next_host[lan]
        if host > 254:
            raise RuntimeError(f"no address left on {lan.subnet}.0/24")
        self._next_host[lan] = host + 1
        return f"{lan.subnet}.{host}"

    def add_device_namespace(self, lan):
        """A namespace of its own for one simulated device (or one simulator of many devices)."""
        address = self.allocate_address(lan)
        self._device_namespaces += 1
        netns = self._add_netns(f"d{self._device_namespaces}")
        self._plug(netns, DEVICE_INTERFACE, lan, f"{address}/24")
        return DeviceNamespace(netns, lan, address)

    def add_address(self, device_ns):
        """One more address on a device namespace's interface, for a simulator of many devices."""
        address = self.allocate_address(device_ns.lan)
        ip("-n", device_ns.netns, "addr", "add", f"{address}/24", "dev", DEVICE_INTERFACE)
        return address
