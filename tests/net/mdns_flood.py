#!/usr/bin/python3
"""Many device services announced at once from one namespace (`ip netns exec`), as an attacker or a
broken host on the LAN would: unsolicited mDNS answers sent straight from a socket bound to
--address:5353, without probing, several instances to a packet. Instance n is
<MODEL>-<n as 6 hex digits>._veltran._udp.local. at a host name of its own (fl-<n>.local.) whose
address is 10.231.128.0 + n, in a range that no namespace of the lab has and no route leads to. Cheap enough for
tens of thousands of instances; nothing in the namespace answers queries, so what the LAN knows of
the flood is what its caches took from the announcements.

Commands come on standard input, one JSON object per line; each gets one JSON line on standard
output: {"ok": true, ...} or {"ok": false, "error": "..."}. Times are CLOCK_MONOTONIC seconds.

  {"cmd": "announce", "count": n, "model": "MK8", "ttl": s, "rate": r}
                                                          instances 0..n-1, r packets a second
  {"cmd": "withdraw"}                                     goodbye packets for every instance announced
  {"cmd": "quit"}
"""

import argparse
import json
import socket
import struct
import sys
import time

MDNS_GROUP = "224.0.0.251"
MDNS_PORT = 5353
SERVICE_TYPE = "_veltran._udp.local."
DEVICE_PORT = 1312
FIRST_ADDRESS = (10 << 24) | (231 << 16) | (128 << 8)  # 10.231.128.0
TYPE_A, TYPE_PTR, TYPE_TXT, TYPE_SRV = 1, 12, 16, 33
CLASS_IN, CACHE_FLUSH = 1, 0x8000
INSTANCES_PER_PACKET = 12  # about 1,100 bytes: below the MTU with the names compressed


MAX_COUNT = 1 << 15  # the addresses of 10.231.128.0/17


def label(model, index):
    return f"{model}-{index:06X}"


class Packet:
    """One mDNS response with name compression; built and sent by the command loop only."""

    def __init__(self):
        self.body = bytearray()
        self.answers = 0
        self.names = {}

    def _name(self, name):
        labels = name.rstrip(".").split(".")
        out = bytearray()
        for i in range(len(labels)):
            suffix = ".".join(labels[i:]).lower()
            if suffix in self.names:
                out += struct.pack("!H", 0xC000 | self.names[suffix])
                return out
            offset = 12 + len(self.body) + len(out)
            if offset < 0x3FFF:
                self.names[suffix] = offset
            encoded = labels[i].encode()
            out += bytes([len(encoded)]) + encoded
        return out + b"\x00"

    def record(self, name, rtype, rclass, ttl, rdata_parts):
        """rdata_parts: bytes, or names (str) to compress, in order."""
        self.body += self._name(name)
        header = len(self.body)
        self.body += b"\x00" * 10
        start = len(self.body)
        for part in rdata_parts:
            self.body += self._name(part) if isinstance(part, str) else part
        struct.pack_into("!HHIH", self.body, header, rtype, rclass, ttl, len(self.body) - start)
        self.answers += 1

    def instance(self, model, index, ttl):
        full = f"{label(model, index)}.{SERVICE_TYPE}"
        host = f"fl-{index}.local."
        self.record(SERVICE_TYPE, TYPE_PTR, CLASS_IN, ttl, [full])
        self.record(full, TYPE_SRV, CLASS_IN | CACHE_FLUSH, ttl, [struct.pack("!HHH", 0, 0, DEVICE_PORT), host])
        self.record(full, TYPE_TXT, CLASS_IN | CACHE_FLUSH, ttl, [b"\x00"])
        self.record(host, TYPE_A, CLASS_IN | CACHE_FLUSH, ttl, [struct.pack("!I", FIRST_ADDRESS + index)])

    def bytes(self):
        return struct.pack("!HHHHHH", 0, 0x8400, 0, self.answers, 0, 0) + bytes(self.body)


class Flood:
    """The socket and the instances announced so far; the command loop only."""

    def __init__(self, address):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((address, MDNS_PORT))
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(address))
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
        self.model = "MK8"
        self.announced = 0

    def _send_all(self, count, ttl, rate):
        period = 1.0 / rate
        due = time.monotonic()
        packets = 0
        for first in range(0, count, INSTANCES_PER_PACKET):
            packet = Packet()
            for index in range(first, min(count, first + INSTANCES_PER_PACKET)):
                packet.instance(self.model, index, ttl)
            due = self._send(packet, due, period)
            packets += 1
        return packets

    def _send(self, packet, due, period):
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        for attempt in range(50):
            try:
                self.sock.sendto(packet.bytes(), (MDNS_GROUP, MDNS_PORT))
                break
            except BlockingIOError:  # the interface's queue is full: wait for it a little
                time.sleep(0.001 * (attempt + 1))
        return max(due, time.monotonic() - 1.0) + period

    def announce(self, request):
        started = time.monotonic()
        count = request["count"]
        if not 0 < count <= MAX_COUNT:
            raise ValueError(f"count must lie in 1..{MAX_COUNT}")
        if self.announced and request.get("model", self.model) != self.model:
            raise ValueError("one model per flood")
        self.model = request.get("model", self.model)
        packets = self._send_all(count, request.get("ttl", 120), request.get("rate", 2000))
        self.announced = max(self.announced, count)
        return {"started": started, "t": time.monotonic(), "packets": packets}

    def withdraw(self, request):
        started = time.monotonic()
        packets = self._send_all(self.announced, 0, request.get("rate", 2000))
        return {"started": started, "t": time.monotonic(), "packets": packets}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--address", required=True, help="the namespace's address, mDNS answers leave from it")
    flood = Flood(parser.parse_args().address)
    print(json.dumps({"ok": True, "ready": True}), flush=True)
    for line in sys.stdin:
        request = json.loads(line)
        if request["cmd"] == "quit":
            break
        try:
            if request["cmd"] not in ("announce", "withdraw"):
                raise ValueError(f"unknown command {request['cmd']!r}")
            reply = {"ok": True, **getattr(flood, request["cmd"])(request)}
        except Exception as error:  # a bad command is answered, never fatal
            reply = {"ok": False, "error": f"{type(error).__name__}: {error}"}
        print(json.dumps(reply), flush=True)


if __name__ == "__main__":
    main()
