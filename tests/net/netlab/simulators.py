"""The lab's side of simulator.py: one simulator process per device namespace, driven over its
standard input and output, and the devices it simulates. Used from the lab's thread only."""

import secrets
from dataclasses import dataclass
from pathlib import Path

from .processes import CommandPipe, OwnedProcess

SIMULATOR = Path(__file__).resolve().parent.parent / "simulator.py"


def unique_label(model):
    """A device instance label of the expected shape, new for every call: avahi's cache outlives a
    test, so no two devices of a run share a name."""
    return f"{model}-{secrets.token_hex(3).upper()}"


@dataclass(frozen=True)
class ControlPacket:
    """One CONTROL datagram as the device received it; immutable."""

    t: float  # CLOCK_MONOTONIC seconds at receipt
    source: str
    port: int
    data: bytes


class SimulatorProcess:
    """One simulator.py process and its request/reply pipe; the lab's thread only."""

    def __init__(self, device_ns, workdir, cleanup):
        self.namespace = device_ns
        self.process = OwnedProcess(
            f"simulator in {device_ns.netns}",
            ["ip", "netns", "exec", device_ns.netns, "/usr/bin/python3", str(SIMULATOR),
             "--mdns-address", device_ns.address],
            pipes=True, log_path=workdir / f"simulator-{device_ns.netns}.log")
        cleanup.push(f"stop simulator in {device_ns.netns}", self.process.stop)
        self._pipe = CommandPipe(self.process, f"simulator in {device_ns.netns}")

    def request(self, cmd, reply_within=10.0, **arguments):
        return self._pipe.request(cmd, reply_within, **arguments)

    def add_device(self, address, label, apply_control=True):
        self.request("add", address=address, label=label, apply_control=apply_control)
        return SimulatedDevice(self, address, label)

    def announce(self, devices, ttl=10):
        self.request("announce", addresses=[device.address for device in devices], ttl=ttl, reply_within=30)

    def resolve(self, service_type, name, timeout=3.0):
        """Resolves a service through this namespace's mDNS stack: {"found": False} or the
        service's addresses, port and host name."""
        return self.request("resolve", type=service_type, name=name, timeout=timeout, reply_within=timeout + 10)

    def browse(self, service_type, seconds=3.0):
        return self.request("browse", type=service_type, seconds=seconds, reply_within=seconds + 10)["names"]


class SimulatedDevice:
    """One device of a simulator; the lab's thread only."""

    def __init__(self, simulator, address, label):
        self.simulator = simulator
        self.address = address
        self.label = label
        self.instance_name = f"{label}._veltran._udp.local."

    def announce(self, ttl=10):
        self.simulator.announce([self], ttl)

    def withdraw(self):
        return self.simulator.request("withdraw", address=self.address)["t"]

    def set(self, **fields):
        self.simulator.request("set", address=self.address, fields=fields)

    def send(self, seq=None):
        """Sends one MONITORING datagram; returns its sequence number."""
        arguments = {} if seq is None else {"seq": seq}
        return self.simulator.request("send", address=self.address, **arguments)["seq"]

    def spoof(self, ahead):
        """Sends one MONITORING datagram from the device's address, numbered `ahead` past the
        device's next one, that the device's own numbering skips; returns (its number, when it left
        in CLOCK_MONOTONIC seconds)."""
        reply = self.simulator.request("spoof", address=self.address, ahead=ahead)
        return reply["seq"], reply["t"]

    def stream(self, rate, meters=False):
        """Starts (rate > 0) or stops (0) the MONITORING stream, with new meter readings in every
        datagram when `meters`; returns when the last datagram left (CLOCK_MONOTONIC seconds, None
        before the first)."""
        return self.simulator.request("stream", address=self.address, rate=rate, meters=meters)["last_sent"]

    def stop_stream(self):
        """Stops the MONITORING stream; returns the sequence number of the last datagram it sent."""
        return (self.simulator.request("stream", address=self.address, rate=0)["next_seq"] - 1) & 0xFFFF

    def controls(self, clear=True):
        packets = self.simulator.request("controls", address=self.address, clear=clear)["packets"]
        return [ControlPacket(p["t"], p["src"], p["port"], bytes.fromhex(p["hex"])) for p in packets]
