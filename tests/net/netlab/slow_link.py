"""A WebSocket client behind a slow link: a namespace of its own on a LAN of the lab, whose link from
the LAN's switch is held to a rate by a token bucket (tc tbf on the switch's port towards it), and
the strict client (strict_ws.py) reading everything it is sent on a thread inside that namespace.

What the reader records is what a page would show: each message with its arrival on the wall
clock, and for every DeviceOnline the age of the state it carries, from the moment the program
took the device's datagram in (its `last_seen`) to the message's arrival. The program and the
reader share the machine's clock. The lab's thread only, except where a method says otherwise."""

import asyncio
import math
import subprocess
import threading
import time
from datetime import datetime

from . import strict_ws
from .netns import NamespaceThread, ip
from .topology import DEVICE_INTERFACE

# The page takes a connection that delivers nothing for this long, while a device shows online, for
# lost (frontend/src/connection/server_connection.ts).
PAGE_SILENCE_LIMIT = 3.0


def limit_rate(lab, namespace, rate, burst="32kbit", latency="400ms"):
    """Holds what the LAN's switch sends to `namespace` (a DeviceNamespace) to `rate` (tc's units,
    "1mbit", "256kbit"): a token bucket on the switch's port towards it."""
    link = ip("-n", namespace.netns, "-o", "link", "show", DEVICE_INTERFACE)
    peer_index = link.split(":", 2)[1].strip().split("@if")[1]
    port = next(line.split(":")[1].strip().split("@")[0]
                for line in ip("-n", lab.topology.switch, "-o", "link", "show").splitlines()
                if line.split(":")[0].strip() == peer_index)
    # The devices' MONITORING floods the LAN (the lab's bridges do no multicast snooping); a client
    # that never joined their group gets none of it from a switch that does, as here.
    subprocess.run(["bridge", "-n", lab.topology.switch, "link", "set", "dev", port, "mcast_flood", "off"],
                   check=True, capture_output=True)
    ip("netns", "exec", lab.topology.switch, "tc", "qdisc", "replace", "dev", port, "root", "tbf",
       "rate", rate, "burst", burst, "latency", latency)


def rfc3339_seconds(text):
    """Seconds since the epoch of the program's RFC 3339 UTC times ("...Z", up to nanoseconds)."""
    stamp, _, fraction = text.rstrip("Z").partition(".")
    whole = datetime.fromisoformat(stamp + "+00:00").timestamp()
    return whole + (float("0." + fraction) if fraction else 0.0)


def taken(state, since):
    """Whether the program took the state's datagram in at or after `since` (a wall time; None: any)."""
    return since is None or rfc3339_seconds(state["last_seen"]) >= since


def percentile(values, fraction):
    if not values:
        return math.nan
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


class SlowLinkReader:
    """The strict client connected from `namespace` to `host`, reading everything on a thread in that
    namespace until stop(), or until the lab is torn down. Its records are read after stop()."""

    def __init__(self, lab, namespace, host, timeout=30.0):
        self._thread = NamespaceThread(namespace.netns)
        lab.cleanup.push("stop the slow client", self._end)
        self._stop = threading.Event()
        self._connected = threading.Event()
        self.messages = []  # (wall-clock arrival, message type, payload of a DeviceOnline or None)
        self.local_address = None
        self.error = None
        self._future = self._thread.submit(self._run, host, timeout)
        if not self._connected.wait(timeout):
            self._end()
            raise AssertionError(f"the slow client did not connect within {timeout} s: {self.error}")

    def _run(self, host, timeout):
        try:
            asyncio.run(self._read(host, timeout))
        except BaseException as error:  # noqa: BLE001 - reported by stop()
            self.error = error
            self._connected.set()

    async def _read(self, host, timeout):
        client = await strict_ws.connect(host, timeout=timeout)
        self.local_address = client.local_address
        self._connected.set()
        try:
            while not self._stop.is_set():
                try:
                    message = await client.receive(0.2)
                except asyncio.TimeoutError:
                    continue
                arrived = time.time()
                kind = message.get("type")
                payload = message.get("payload")
                state = None
                if kind == "DeviceOnline":
                    state = {"address": payload["address"], "last_seq": payload["last_seq"],
                             "last_seen": payload["last_seen"]}
                self.messages.append((arrived, kind, state))
        finally:
            client.abort()

    def stop(self):
        """Stops reading; raises what went wrong on the reader's side."""
        self._end()
        if self.error is not None:
            raise self.error

    def _end(self):
        self._stop.set()
        try:
            self._future.result(60)
        finally:
            self._thread.close()

    def greeted_at(self):
        """The wall-clock arrival of the greeting's last message."""
        return next(arrived for arrived, kind, _ in self.messages if kind == "ChannelNamesSnapshot")

    def figures(self, since=None, taken_since=None):
        """What the page would have shown, from its first DeviceList on (or from `since`, a wall
        time): the ages (s) of the states that came after the greeting (of those that the program
        took in from `taken_since` on, when given: a state taken in before a load began is a
        device's last before a silence, whose age counts the silence), the DeviceLists after the
        greeting, the longest gap between two messages (the page shows devices online from its first
        list on, so a gap of PAGE_SILENCE_LIMIT drops it), the longest time a device's state went
        without a refresh, and how many states came."""
        greeting_end = next((i for i, (_, kind, _) in enumerate(self.messages) if kind == "ChannelNamesSnapshot"), None)
        if greeting_end is None:
            raise AssertionError(f"no whole greeting among {len(self.messages)} messages")
        after = [m for m in self.messages[greeting_end + 1:] if since is None or m[0] >= since]
        ages = [arrived - rfc3339_seconds(state["last_seen"]) for arrived, kind, state in after
                if kind == "DeviceOnline" and taken(state, taken_since)]
        lists = sum(1 for _, kind, _ in after if kind == "DeviceList")
        times = [arrived for arrived, _, _ in self.messages if since is None or arrived >= since]
        gap = max((b - a for a, b in zip(times, times[1:])), default=0.0)
        refreshed = {}
        longest_unrefreshed = 0.0
        for arrived, kind, state in after:
            if kind != "DeviceOnline":
                continue
            before = refreshed.get(state["address"])
            if before is not None:
                longest_unrefreshed = max(longest_unrefreshed, arrived - before)
            refreshed[state["address"]] = arrived
        return {"states": len(ages), "age_p50": percentile(ages, 0.5), "age_p99": percentile(ages, 0.99),
                "age_max": max(ages, default=math.nan), "lists": lists, "longest_gap": gap,
                "longest_unrefreshed": longest_unrefreshed, "devices": len(refreshed)}

    def out_of_order(self, since=None, taken_since=None):
        """The (address, earlier seq, later seq) of every state that came after a newer one of its
        device since the last DeviceList before it (from `since` on, a wall time, when given; of the
        states taken in from `taken_since` on, when given)."""
        newest = {}
        wrong = []
        for arrived, kind, state in self.messages:
            if since is not None and arrived < since:
                continue
            if kind == "DeviceList":
                newest = {}
            if kind != "DeviceOnline" or not taken(state, taken_since):
                continue
            before = newest.get(state["address"])
            if before is not None and state["last_seq"] <= before:
                wrong.append((state["address"], before, state["last_seq"]))
            newest[state["address"]] = state["last_seq"]
        return wrong
