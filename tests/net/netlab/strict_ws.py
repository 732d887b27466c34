"""A strict WebSocket client of the program's /ws, on raw sockets and asyncio, that checks every byte
the server sends instead of trusting a library to read it.

Checked, and raised as `Violation` when broken:
  - the handshake: a "101" status, `Upgrade: websocket`, `Connection: Upgrade`, the right
    `Sec-WebSocket-Accept`, and no extension (so every RSV bit must stay 0);
  - every frame header: RSV bits 0, a known opcode, no mask bit (a server never masks), the
    shortest length form (7 bits up to 125, 16 bits up to 65,535, 64 bits beyond with its top bit
    0), control frames final and at most 125 bytes, continuations only inside a fragmented message
    and no new data frame inside one;
  - every message: a text message (binary ones are a violation: the server speaks JSON text) that
    is valid UTF-8 once reassembled and parses as JSON;
  - the close: a close payload of 0 or at least 2 bytes with a valid code and UTF-8 reason, and
    nothing after it but the end of the connection.
Pings are answered with pongs whenever the client reads. Nothing is read unless the caller asks
(receive, ping, close, drain), so a client stalls simply by not calling them; `rcvbuf` sets SO_RCVBUF
before connecting, so a stalled client holds little in the kernel too.

One client:
    client = await connect("10.231.1.1", rcvbuf=4096)
    message = await client.receive(timeout=5)      # the next JSON message, as Python objects
    await client.send_json({"action": "...", "payload": {...}})
    rtt = await client.ping()                      # seconds until the matching pong
    await client.send_raw(client_frame(TEXT, b"{", fin=False) + client_frame(CONTINUATION, b"}"))
    await client.drain()                           # reads and checks everything until the end
    await client.close()                           # close handshake, then the end of the TCP stream
A flood sends many frames of client_frame() in one send_raw(); they go out whole, never inside a
pong that a reading task answers meanwhile.
A crowd is many of these on one event loop (asyncio.gather); every client costs one socket and a
buffer of what it has received but not yet parsed. Raise the process's descriptor limit first for
thousands (slow_clients.allow_descriptors).

Each client belongs to the event loop that connected it; not thread-safe.
"""

import asyncio
import base64
import collections
import hashlib
import json
import os
import socket
import struct
import time

_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
CONTINUATION, TEXT, BINARY, CLOSE, PING, PONG = 0x0, 0x1, 0x2, 0x8, 0x9, 0xA
_DATA = {CONTINUATION, TEXT, BINARY}
_CONTROL = {CLOSE, PING, PONG}
# Close codes a peer may send (RFC 6455 7.4): the assigned ones below 1016 except the reserved
# 1004-1006, and the application ranges.
_CLOSE_CODES = {1000, 1001, 1002, 1003, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014}


class Violation(AssertionError):
    """The server broke the WebSocket protocol or sent something that is not a JSON text message."""


class Closed(Exception):
    """The connection ended. `code`/`reason` are the server's close frame's (None without one);
    `clean` is whether a close frame came before the end of the TCP stream."""

    def __init__(self, code, reason, clean):
        super().__init__(f"connection closed (code {code}, reason {reason!r}, clean {clean})")
        self.code = code
        self.reason = reason
        self.clean = clean


async def connect(host, port=8080, path="/ws", rcvbuf=None, timeout=10.0, origin=None):
    """A StrictClient after a checked handshake. `rcvbuf`: SO_RCVBUF in bytes, set before the
    connection so that the window it offers is small from the start. `origin`: an Origin header."""
    loop = asyncio.get_running_loop()
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        if rcvbuf is not None:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        # As browsers do: every frame goes out when it is sent, not held for the previous one's ACK.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.setblocking(False)
        await asyncio.wait_for(loop.sock_connect(sock, (host, port)), timeout)
        client = StrictClient(loop, sock, rcvbuf)
        await asyncio.wait_for(client._handshake(host, port, path, origin), timeout)
        return client
    except BaseException:
        sock.close()
        raise


class StrictClient:
    """One connection after its handshake; see the module's docstring."""

    def __init__(self, loop, sock, rcvbuf):
        self._loop = loop
        self._sock = sock
        self._chunk = min(rcvbuf or 65536, 65536)
        self._buffer = bytearray()
        self._eof = False
        self._messages = collections.deque()  # (arrival time, message) read while waiting for a pong
        self._pongs = collections.deque()
        self._fragments = None  # (opcode, [payloads]) of a message whose final frame has not come
        self._closed = None  # the Closed that ended the connection, once it ended
        self._sending = asyncio.Lock()  # one write at a time: a pong never lands inside a flood's frames
        self.frames = 0  # frames read, every kind
        self.messages = 0  # messages read, every kind
        self.last_arrival = None  # CLOCK_MONOTONIC when the last message returned by receive() came in

    # -- the caller's side ---------------------------------------------------------------------

    async def receive(self, timeout=None):
        """The next JSON message. Raises Closed when the connection ends first, TimeoutError when
        nothing came within `timeout` seconds (None waits for ever)."""
        if not self._messages:
            await asyncio.wait_for(self._read_until(lambda: self._messages), timeout)
        self.last_arrival, message = self._messages.popleft()
        return message

    @property
    def local_address(self):
        """(address, port) of the client's end of the connection."""
        return self._sock.getsockname()

    def pending(self):
        """How many messages were read (while waiting for a pong) and not yet returned."""
        return len(self._messages)

    async def send_text(self, text):
        await self._send(TEXT, text.encode())

    async def send_json(self, message):
        await self.send_text(json.dumps(message))

    async def send_raw(self, data):
        """Sends bytes as they are: whole frames made by client_frame(), or anything else."""
        async with self._sending:
            await self._loop.sock_sendall(self._sock, data)

    async def drain(self):
        """Reads, checks and drops every message until the connection ends (raises Closed)."""
        while True:
            await self._read_until(lambda: self._messages)
            self._messages.clear()

    async def ping(self, payload=None, timeout=10.0):
        """Sends a ping and reads until its pong came: the round trip in seconds. Messages read
        meanwhile are kept for receive()."""
        payload = payload if payload is not None else os.urandom(8)
        started = time.monotonic()
        await self._send(PING, payload)
        await asyncio.wait_for(self._read_until(lambda: payload in self._pongs), timeout)
        while self._pongs.popleft() != payload:
            pass
        return time.monotonic() - started

    async def close(self, code=1000, timeout=5.0):
        """The close handshake: our close frame, then reading (messages are kept) until the
        server's close frame and the end of the stream. Returns the Closed that ended it."""
        if self._closed is None:
            await self._send(CLOSE, struct.pack(">H", code))
            try:
                await asyncio.wait_for(self._read_until(lambda: False), timeout)
            except Closed:
                pass
        self.abort()
        return self._closed

    def abort(self):
        """Drops the connection at once, without a close frame."""
        self._sock.close()

    # -- reading -------------------------------------------------------------------------------

    async def _handshake(self, host, port, path, origin):
        key = base64.b64encode(os.urandom(16)).decode()
        lines = [f"GET {path} HTTP/1.1", f"Host: {host}:{port}", "Upgrade: websocket", "Connection: Upgrade",
                 f"Sec-WebSocket-Key: {key}", "Sec-WebSocket-Version: 13"]
        if origin:
            lines.append(f"Origin: {origin}")
        await self._loop.sock_sendall(self._sock, ("\r\n".join(lines) + "\r\n\r\n").encode())
        while b"\r\n\r\n" not in self._buffer:
            if len(self._buffer) > 16384:
                raise Violation("a handshake answer of more than 16 KiB")
            if not await self._fill():
                raise ConnectionError(f"the connection ended during the handshake: {bytes(self._buffer)!r}")
        head, _, rest = bytes(self._buffer).partition(b"\r\n\r\n")
        self._buffer = bytearray(rest)
        status, *header_lines = head.decode("iso-8859-1").split("\r\n")
        if not status.startswith("HTTP/1.1 101 "):
            raise ConnectionRefusedError(f"handshake answered {status!r}")
        headers = {}
        for line in header_lines:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        accept = base64.b64encode(hashlib.sha1(key.encode() + _GUID).digest()).decode()
        problems = []
        if headers.get("upgrade", "").lower() != "websocket":
            problems.append(f"Upgrade: {headers.get('upgrade')!r}")
        if "upgrade" not in [token.strip().lower() for token in headers.get("connection", "").split(",")]:
            problems.append(f"Connection: {headers.get('connection')!r}")
        if headers.get("sec-websocket-accept") != accept:
            problems.append(f"Sec-WebSocket-Accept {headers.get('sec-websocket-accept')!r}, expected {accept!r}")
        if "sec-websocket-extensions" in headers:
            problems.append(f"an extension nobody asked for: {headers['sec-websocket-extensions']!r}")
        if problems:
            raise Violation("handshake: " + "; ".join(problems))

    async def _fill(self):
        """Reads once from the socket; False at the end of the stream."""
        if self._eof:
            return False
        try:
            data = await self._loop.sock_recv(self._sock, self._chunk)
        except ConnectionResetError:
            data = b""
        if not data:
            self._eof = True
            return False
        self._buffer += data
        return True

    async def _read_until(self, done):
        while not done():
            if self._closed is not None:
                raise self._closed
            if not await self._parse_one():
                if not await self._fill():
                    self._closed = self._closed or Closed(None, None, False)
                    if self._fragments is not None:
                        raise Violation("the connection ended inside a fragmented message")
                    raise self._closed

    async def _parse_one(self):
        """Takes one whole frame from the buffer and acts on it; False when none is whole yet."""
        buffer = self._buffer
        if len(buffer) < 2:
            return False
        first, second = buffer[0], buffer[1]
        fin, rsv, opcode = first >> 7, (first >> 4) & 0x7, first & 0xF
        masked, length = second >> 7, second & 0x7F
        offset = 2
        if length == 126:
            if len(buffer) < 4:
                return False
            length = struct.unpack_from(">H", buffer, 2)[0]
            offset = 4
            if length < 126:
                raise Violation(f"a 16-bit length of {length}, which fits in 7 bits")
        elif length == 127:
            if len(buffer) < 10:
                return False
            length = struct.unpack_from(">Q", buffer, 2)[0]
            offset = 10
            if length >> 63:
                raise Violation("a 64-bit length with its top bit set")
            if length <= 0xFFFF:
                raise Violation(f"a 64-bit length of {length}, which fits in 16 bits")
        header = bytes(buffer[:offset])
        if rsv:
            raise Violation(f"RSV bits {rsv:03b} without an extension (header {header.hex()})")
        if opcode not in _DATA | _CONTROL:
            raise Violation(f"unknown opcode {opcode:#x} (header {header.hex()})")
        if masked:
            raise Violation(f"a masked frame from the server (header {header.hex()})")
        if opcode in _CONTROL and (not fin or length > 125):
            raise Violation(f"control frame {opcode:#x} with FIN {fin} and {length} bytes")
        if len(buffer) < offset + length:
            return False
        payload = bytes(buffer[offset:offset + length])
        del buffer[:offset + length]
        self.frames += 1
        if opcode in _CONTROL:
            await self._control(opcode, payload)
        else:
            self._data(opcode, fin, payload)
        return True

    def _data(self, opcode, fin, payload):
        if opcode == CONTINUATION:
            if self._fragments is None:
                raise Violation("a continuation frame outside a fragmented message")
            self._fragments[1].append(payload)
        else:
            if self._fragments is not None:
                raise Violation(f"a new data frame (opcode {opcode:#x}) inside a fragmented message")
            self._fragments = (opcode, [payload])
        if not fin:
            return
        kind, parts = self._fragments
        self._fragments = None
        if kind == BINARY:
            raise Violation("a binary message; the server sends JSON text only")
        data = b"".join(parts)
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as error:
            raise Violation(f"a text message that is not UTF-8 ({error}): {data[:120]!r}") from error
        try:
            message = json.loads(text)
        except ValueError as error:
            raise Violation(f"a text message that is not JSON ({error}): {text[:120]!r}") from error
        self.messages += 1
        self._messages.append((time.monotonic(), message))

    async def _control(self, opcode, payload):
        if opcode == PING:
            await self._send(PONG, payload)
        elif opcode == PONG:
            self._pongs.append(payload)
        else:
            self._closed = _close_from(payload)
            if self._buffer:
                raise Violation(f"{len(self._buffer)} bytes after the close frame: {bytes(self._buffer[:40]).hex()}")
            try:
                await self._send(CLOSE, payload[:2])
            except OSError:
                pass  # the server may end the stream as soon as it sent its close
            if await self._fill():
                raise Violation(f"bytes after the close frame: {bytes(self._buffer[:40]).hex()}")
            raise self._closed

    async def _send(self, opcode, payload):
        await self.send_raw(client_frame(opcode, payload))


def client_frame(opcode, payload, fin=True):
    """One frame as a client sends it: masked with a random key, the shortest length form."""
    mask = os.urandom(4)
    length = len(payload)
    first = (0x80 if fin else 0) | opcode
    if length < 126:
        header = struct.pack(">BB", first, 0x80 | length)
    elif length <= 0xFFFF:
        header = struct.pack(">BBH", first, 0x80 | 126, length)
    else:
        header = struct.pack(">BBQ", first, 0x80 | 127, length)
    key = (mask * (length // 4 + 1))[:length]
    masked = (int.from_bytes(payload, "big") ^ int.from_bytes(key, "big")).to_bytes(length, "big")
    return header + mask + masked


def _close_from(payload):
    if not payload:
        return Closed(None, "", True)
    if len(payload) == 1:
        raise Violation("a close frame with a one-byte payload")
    code = struct.unpack_from(">H", payload)[0]
    if code not in _CLOSE_CODES and not 3000 <= code <= 4999:
        raise Violation(f"close code {code}")
    try:
        reason = payload[2:].decode("utf-8")
    except UnicodeDecodeError as error:
        raise Violation(f"a close reason that is not UTF-8: {payload[2:]!r}") from error
    return Closed(code, reason, True)
