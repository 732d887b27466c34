"""The lab's side of mdns_flood.py: one flood process in a device namespace of its own (the only mDNS
sender there), driven over its standard input and output. Used from the lab's thread only."""

from pathlib import Path

from .processes import CommandPipe, OwnedProcess

FLOOD = Path(__file__).resolve().parent.parent / "mdns_flood.py"


class MdnsFlood:
    """One mdns_flood.py process; the lab's thread only."""

    def __init__(self, device_ns, workdir, cleanup):
        self.namespace = device_ns
        self.model = None
        self.count = 0
        self.process = OwnedProcess(
            f"mDNS flood in {device_ns.netns}",
            ["ip", "netns", "exec", device_ns.netns, "/usr/bin/python3", str(FLOOD), "--address", device_ns.address],
            pipes=True, log_path=workdir / f"flood-{device_ns.netns}.log")
        cleanup.push(f"stop the mDNS flood in {device_ns.netns}", self.process.stop)
        self._pipe = CommandPipe(self.process, f"the mDNS flood in {device_ns.netns}")

    def announce(self, count, model="MK8", ttl=120, rate=2000):
        """Announces instances 0..count-1; returns the reply, with "started" and "t" (when the last
        packet left) in CLOCK_MONOTONIC seconds."""
        reply = self._pipe.request("announce", count / 12 / rate + 30, count=count, model=model, ttl=ttl, rate=rate)
        self.model, self.count = model, max(self.count, count)
        return reply

    def withdraw(self, rate=2000):
        """Goodbye packets for every instance announced; the reply as for announce."""
        return self._pipe.request("withdraw", self.count / 12 / rate + 30, rate=rate)

    def instance_names(self):
        return {f"{self.model}-{index:06X}._veltran._udp.local." for index in range(self.count)}

    def addresses(self):
        return {f"10.231.{128 + (index >> 8)}.{index & 255}" for index in range(self.count)}
