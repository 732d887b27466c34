#!/usr/bin/python3
"""Simulated devices on one LAN, run inside a device namespace (`ip netns exec`).

Each device has its own address on the namespace's interface and one UDP socket bound to
address:1312: MONITORING leaves it for 239.42.13.12:1312 (multicast TTL 1, out of the device's own
interface), and every CONTROL datagram that arrives on it is recorded with its source and bytes and,
like a real device does, applied to the device's field values. One mDNS stack (python-zeroconf,
IPv4 only, bound to --mdns-address) announces the devices as <label>._veltran._udp.local.

Commands come on standard input, one JSON object per line; each gets one JSON line on standard
output: {"ok": true, ...} or {"ok": false, "error": "..."}. Times are CLOCK_MONOTONIC seconds, the
same clock as time.monotonic() in any other process of the machine.

  {"cmd": "add", "address": A, "label": "MK8-0A1B2C", "apply_control": true}
  {"cmd": "announce", "addresses": [A, ...], "ttl": 10}   probes and announces, all at once
  {"cmd": "withdraw", "address": A}                      goodbye packets
  {"cmd": "set", "address": A, "fields": {...}}          MONITORING field values (device_wire)
  {"cmd": "send", "address": A, "seq": n}                one datagram now; seq defaults to the next
  {"cmd": "spoof", "address": A, "ahead": n}             one datagram from A numbered n past the device's
                                                         next, as another host of the LAN could send it;
                                                         the device's own count goes on unchanged
  {"cmd": "stream", "address": A, "rate": r}             r datagrams per second; 0 stops
  {"cmd": "stream", ..., "meters": true}                 ... with new meter readings in each one
  {"cmd": "controls", "address": A, "clear": true}       CONTROL datagrams received so far
  {"cmd": "resolve", "type": T, "name": N, "timeout": s} resolve a service through our mDNS stack
  {"cmd": "browse", "type": T, "seconds": s}             instance names seen in s seconds
  {"cmd": "quit"}
"""

import argparse
import asyncio
import json
import socket
import struct
import sys
import time
from pathlib import Path

from zeroconf import IPVersion
from zeroconf.asyncio import AsyncServiceBrowser, AsyncServiceInfo, AsyncZeroconf

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.dont_write_bytecode = True  # keep the work tree clean
from netlab import device_wire  # noqa: E402

SERVICE_TYPE = "_veltran._udp.local."
# Linux's value (asm-generic, as on x86-64 and arm64); Python 3.11 does not name it. Its control
# message carries a struct timespec of the wall clock.
SO_TIMESTAMPNS = 35
COMMANDS = {"add", "announce", "withdraw", "set", "send", "spoof", "stream", "controls", "resolve", "browse"}


def arrival_time(ancillary):
    """When the kernel took the datagram in, on CLOCK_MONOTONIC: the SO_TIMESTAMPNS stamp (wall
    clock) moved by the current offset between the clocks, so that a busy event loop adds nothing."""
    for level, kind, data in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
            seconds, nanoseconds = struct.unpack("qq", data)
            return seconds + nanoseconds / 1e9 - (time.time() - time.monotonic())
    return time.monotonic()


class Device:
    """One simulated device; lives on the simulator's event loop thread."""

    def __init__(self, loop, address, label, apply_control):
        self.address = address
        self.label = label
        self.apply_control = apply_control
        self.fields = device_wire.default_fields()
        self.next_seq = 0
        self.last_sent = None
        self.controls = []
        self.info = None
        self.stream_task = None
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((address, device_wire.PORT))
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(address))
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
        self.sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.sock.setblocking(False)
        loop.add_reader(self.sock, self._receive)

    def _receive(self):
        while True:
            try:
                data, ancillary, _, (source, port) = self.sock.recvmsg(2048, socket.CMSG_SPACE(16))
            except BlockingIOError:
                return
            self.controls.append({"t": arrival_time(ancillary), "src": source, "port": port, "hex": data.hex()})
            if self.apply_control:
                self.fields = device_wire.apply_control(self.fields, data)

    def send(self, seq=None):
        seq = self.next_seq if seq is None else seq
        self.sock.sendto(device_wire.monitoring_datagram(seq, self.fields), (device_wire.GROUP, device_wire.PORT))
        self.next_seq = (seq + 1) & 0xFFFF
        self.last_sent = time.monotonic()
        return seq

    def spoof(self, ahead):
        """One datagram from the device's address that its own numbering knows nothing of."""
        seq = (self.next_seq + ahead) & 0xFFFF
        self.sock.sendto(device_wire.monitoring_datagram(seq, self.fields), (device_wire.GROUP, device_wire.PORT))
        return seq, time.monotonic()

    async def _stream(self, rate, meters):
        period = 1.0 / rate
        due = time.monotonic()
        while True:
            if meters:
                self.fields = device_wire.merge_fields(self.fields, device_wire.random_meters())
            self.send()
            due += period
            delay = due - time.monotonic()
            if delay < -1.0:  # a stalled loop must not make up for lost time in one burst
                due = time.monotonic()
            await asyncio.sleep(max(0.0, delay))

    def stream(self, rate, meters=False):
        if self.stream_task:
            self.stream_task.cancel()
            self.stream_task = None
        if rate > 0:
            self.stream_task = asyncio.get_running_loop().create_task(self._stream(rate, meters))


class Simulator:
    """The devices and the mDNS stack of one namespace; the event loop thread only."""

    def __init__(self, mdns_address):
        self.loop = asyncio.get_running_loop()
        self.devices = {}
        self.zeroconf = AsyncZeroconf(interfaces=[mdns_address], ip_version=IPVersion.V4Only)

    def device(self, request):
        address = request["address"]
        if address not in self.devices:
            raise KeyError(f"no device at {address}")
        return self.devices[address]

    async def add(self, request):
        address = request["address"]
        if address in self.devices:
            raise ValueError(f"a device at {address} exists already")
        self.devices[address] = Device(self.loop, address, request["label"], request.get("apply_control", True))
        return {}

    async def announce(self, request):
        async def register(address):
            device = self.devices[address]
            device.info = AsyncServiceInfo(
                SERVICE_TYPE, f"{device.label}.{SERVICE_TYPE}", port=device_wire.PORT,
                server=f"{device.label.lower()}.local.", addresses=[socket.inet_aton(address)],
                host_ttl=request.get("ttl", 10), other_ttl=request.get("ttl", 10))
            await self.zeroconf.async_register_service(device.info)
        await asyncio.gather(*(register(address) for address in request["addresses"]))
        return {}

    async def withdraw(self, request):
        device = self.device(request)
        if device.info is None:
            raise ValueError(f"{device.address} is not announced")
        await (await self.zeroconf.async_unregister_service(device.info))
        device.info = None
        return {"t": time.monotonic()}

    async def set(self, request):
        device = self.device(request)
        device.fields = device_wire.merge_fields(device.fields, request["fields"])
        return {}

    async def send(self, request):
        device = self.device(request)
        seq = device.send(request.get("seq"))
        return {"seq": seq, "t": device.last_sent}

    async def spoof(self, request):
        seq, sent = self.device(request).spoof(request["ahead"])
        return {"seq": seq, "t": sent}

    async def stream(self, request):
        device = self.device(request)
        device.stream(request["rate"], request.get("meters", False))
        return {"last_sent": device.last_sent, "next_seq": device.next_seq}

    async def controls(self, request):
        device = self.device(request)
        packets = device.controls
        if request.get("clear"):
            device.controls = []
        return {"packets": packets}

    async def resolve(self, request):
        info = AsyncServiceInfo(request["type"], request["name"])
        if not await info.async_request(self.zeroconf.zeroconf, int(request.get("timeout", 3) * 1000)):
            return {"found": False}
        return {"found": True, "addresses": info.parsed_addresses(), "port": info.port, "server": info.server}

    async def browse(self, request):
        names = set()

        def seen(zeroconf, service_type, name, state_change):
            names.add(name)

        browser = AsyncServiceBrowser(self.zeroconf.zeroconf, request["type"], handlers=[seen])
        await asyncio.sleep(request.get("seconds", 3))
        await browser.async_cancel()
        return {"names": sorted(names)}


async def serve(mdns_address):
    simulator = Simulator(mdns_address)
    reader = asyncio.StreamReader()
    await simulator.loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    print(json.dumps({"ok": True, "ready": True}), flush=True)
    while line := await reader.readline():
        request = json.loads(line)
        if request["cmd"] == "quit":
            break
        try:
            if request["cmd"] not in COMMANDS:
                raise ValueError(f"unknown command {request['cmd']!r}")
            reply = {"ok": True, **await getattr(simulator, request["cmd"])(request)}
        except Exception as error:  # a bad command is answered, never fatal
            reply = {"ok": False, "error": f"{type(error).__name__}: {error}"}
        print(json.dumps(reply), flush=True)
    for device in simulator.devices.values():
        device.stream(0)
    await simulator.zeroconf.async_close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mdns-address", required=True, help="the address the mDNS stack binds to")
    asyncio.run(serve(parser.parse_args().mdns_address))


if __name__ == "__main__":
    main()
