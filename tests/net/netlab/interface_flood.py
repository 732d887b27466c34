"""A flood of set_interface commands from one strict WebSocket client (strict_ws.py), with a second
strict client, the victim, reading every event meanwhile. Both run on an event loop of their own on
a thread in the app namespace, so the lab's thread stays free to ask the program over REST while the
flood runs. Used from the lab's thread only."""

import asyncio
import itertools
import json
import time
from dataclasses import dataclass, field

from . import strict_ws
from .netns import NamespaceThread

# How long a debug build under load may take to read a flood's commands that are still waiting.
CLOSE_WITHIN = 60.0


@dataclass
class FloodReport:
    """What one flood did; plain values."""

    sent: int = 0
    started: float = 0.0  # CLOCK_MONOTONIC of the first command sent
    ended: float = 0.0  # ... of the last
    read: float = 0.0  # ... when the server had read them all (it answered the attacker's close)
    victim: list = field(default_factory=list)  # (arrival time, message type, payload) of every event

    @property
    def rate(self):
        return self.sent / max(self.ended - self.started, 1e-9)

    def during(self, kind=None):
        """The victim's events of `kind` (all kinds when None) that arrived while commands were sent."""
        return [e for e in self.victim if self.started <= e[0] <= self.ended and (kind is None or e[1] == kind)]

    def longest_gap(self):
        """The longest time, in seconds, in which the victim received nothing while commands were sent."""
        times = [self.started] + [e[0] for e in self.during()] + [self.ended]
        return max(later - earlier for earlier, later in zip(times, times[1:]))


async def _flood(host, names, rate, seconds, after):
    victim = await strict_ws.connect(host)
    attacker = await strict_ws.connect(host)
    report = FloodReport()

    async def read(client, keep):
        try:
            while True:
                message = await client.receive()
                if keep:
                    report.victim.append((client.last_arrival, message.get("type"), message.get("payload")))
        except strict_ws.Closed:
            pass

    readers = [asyncio.create_task(read(victim, True)), asyncio.create_task(read(attacker, False))]
    texts = [json.dumps({"action": "set_interface", "payload": {"name": name}}) for name in names]
    report.started = time.monotonic()
    deadline = report.started + seconds
    for n, text in enumerate(itertools.cycle(texts)):
        now = time.monotonic()
        if now >= deadline:
            break
        ahead = report.started + n / rate - now
        if ahead > 0.001:
            await asyncio.sleep(ahead)
        await attacker.send_text(text)
        report.sent += 1
        report.ended = time.monotonic()
    # The last command sent must be the last name of the cycle, so that the caller knows which
    # request came last.
    remainder = report.sent % len(texts)
    for text in texts[remainder:] if remainder else []:
        await attacker.send_text(text)
        report.sent += 1
    report.ended = time.monotonic()
    # The server answers the close frame once it has read every command before it; a connection
    # dropped at once would lose those still unread in its socket, and the last request with them.
    victim_reader, attacker_reader = readers
    attacker_reader.cancel()
    await asyncio.gather(attacker_reader, return_exceptions=True)
    closed = await attacker.close(timeout=CLOSE_WITHIN)
    if closed is None or not closed.clean:
        raise AssertionError(f"the server did not answer the flooding client's close: {closed}")
    report.read = time.monotonic()
    await asyncio.sleep(after)
    victim_reader.cancel()
    await asyncio.gather(victim_reader, return_exceptions=True)
    victim.abort()
    return report


class InterfaceFlood:
    """Floods run one after another on a thread of their own in the app namespace."""

    def __init__(self, lab, host):
        self._host = host
        self._thread = NamespaceThread(lab.topology.app)
        lab.cleanup.push("stop the set_interface flood's thread", self._thread.close)

    def start(self, names, rate, seconds, after=0.0):
        """Sends set_interface for `names` in turn at `rate` commands a second for `seconds`, the last
        one naming the last of `names`, while the victim reads; the attacker then closes, which the
        server answers once it has read every command, and the victim reads on for `after` seconds.
        A future of the FloodReport."""
        return self._thread.submit(asyncio.run, _flood(self._host, list(names), rate, seconds, after))
