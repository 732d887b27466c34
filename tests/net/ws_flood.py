#!/usr/bin/python3
"""A hostile WebSocket client of the program's /ws, as a process of its own (`ip netns exec`), on the
strict client of netlab/strict_ws.py: it floods one kind of frame at a paced rate for a while, and
reads (checking every byte, answering pings) or never reads at all. A kind that makes the server end
the connection is sent again on a new one, as an attacker would.

Kinds (--kind):
  text        one text message per frame: --text, as a command
  fragments   --text as one message of one-byte frames, a text frame and continuations, again and again
  ping        pings of 8 bytes
  binary      binary frames of 8 bytes, which the server ignores
  oversized   one message of 65,537 bytes, more than the server accepts, on each connection
  malformed   an unmasked text frame, which no client may send, on each connection

Usage: ws_flood.py HOST --kind KIND --rate FRAMES_PER_SECOND --seconds S [--text T] [--read]
Prints one JSON line when done: {"frames": sent, "connections": opened, "messages": read, "seconds": s,
"error": null or the first error other than the server ending a connection}.
"""

import argparse
import asyncio
import json
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.dont_write_bytecode = True

from netlab import strict_ws  # noqa: E402
from netlab.strict_ws import BINARY, CONTINUATION, PING, TEXT, client_frame  # noqa: E402

BATCH_INTERVAL = 0.002  # seconds between two sends of the frames that fell due meanwhile
MASKED_VARIANTS = 64  # frames of one kind are taken round-robin from this many, each masked afresh
STALLED_RECEIVE_BUFFER = 4096


def fragment_frames(text):
    """The frames of one message of `text` sent a byte at a time."""
    data = text.encode()
    last = len(data) - 1
    return [client_frame(TEXT if i == 0 else CONTINUATION, data[i:i + 1], fin=i == last) for i in range(len(data))]


def frame_source(kind, text):
    """(a function giving frame number n, whether the server ends the connection after one frame)."""
    if kind == "fragments":
        frames = fragment_frames(text)
        return (lambda n: frames[n % len(frames)]), False
    if kind == "oversized":
        frame = client_frame(TEXT, b" " * 65_537)
        return (lambda n: frame), True
    if kind == "malformed":
        frame = bytes([0x81, len(text)]) + text.encode()[:125]
        return (lambda n: frame), True
    opcode, payload = {"text": (TEXT, text.encode()), "ping": (PING, b"8 bytes!"),
                       "binary": (BINARY, b"8 bytes!")}[kind]
    variants = [client_frame(opcode, payload) for _ in range(MASKED_VARIANTS)]
    return (lambda n: variants[n % MASKED_VARIANTS]), False


class Flood:
    def __init__(self, args):
        self.args = args
        self.frame, self.one_per_connection = frame_source(args.kind, args.text)
        self.frames = 0
        self.connections = 0
        self.messages = 0
        self.error = None

    async def connect(self):
        rcvbuf = None if self.args.read else STALLED_RECEIVE_BUFFER
        client = await strict_ws.connect(self.args.host, self.args.port, rcvbuf=rcvbuf)
        self.connections += 1
        # A kind that the server answers by ending the connection is read to that end instead.
        reading = self.args.read and not self.one_per_connection
        reader = asyncio.ensure_future(client.drain()) if reading else None
        return client, reader

    async def finish(self, client, reader):
        if reader is not None:
            reader.cancel()
            try:
                await reader
            except (asyncio.CancelledError, strict_ws.Closed):
                pass
            except strict_ws.Violation as error:
                self.error = self.error or f"Violation: {error}"
        self.messages += client.messages
        client.abort()

    async def send(self, client, due):
        """Frames up to number `due`: all in one write, or with --each one write apiece."""
        if not self.args.each:
            await client.send_raw(b"".join(self.frame(n) for n in range(self.frames, due)))
            self.frames = due
            return
        while self.frames < due:
            await client.send_raw(self.frame(self.frames))
            self.frames += 1

    async def wait_for_end(self, client):
        """Reads until the server has ended the connection (at most 5 s)."""
        try:
            await asyncio.wait_for(client.drain(), 5.0)
        except (strict_ws.Closed, asyncio.TimeoutError, OSError):
            pass
        except strict_ws.Violation as error:
            self.error = self.error or f"Violation: {error}"

    async def run(self):
        started = time.monotonic()
        end = started + self.args.seconds
        total = int(self.args.seconds * self.args.rate)
        client, reader = await self.connect()
        try:
            while time.monotonic() < end and self.frames < total:
                due = min(int((time.monotonic() - started) * self.args.rate), total)
                if self.one_per_connection:
                    due = min(due, self.frames + 1)
                if due > self.frames:
                    gone = False
                    try:
                        # A server that stopped reading holds the send up: the flood then ends.
                        await asyncio.wait_for(self.send(client, due), max(end - time.monotonic(), 0.001))
                    except asyncio.TimeoutError:
                        break
                    except OSError:
                        gone = True  # the server ended the connection: a new one follows
                    if self.one_per_connection:
                        await self.wait_for_end(client)
                    if self.one_per_connection or gone or (reader is not None and reader.done()):
                        await self.finish(client, reader)
                        client, reader = await self.connect()
                await asyncio.sleep(BATCH_INTERVAL)
        finally:
            await self.finish(client, reader)
        return time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("host")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--kind", required=True,
                        choices=["text", "fragments", "ping", "binary", "oversized", "malformed"])
    parser.add_argument("--rate", type=float, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--text", default='{"action":"refresh_devices"}')
    parser.add_argument("--read", action="store_true", help="read and check everything the server sends")
    parser.add_argument("--each", action="store_true", help="one write, so one TCP segment, for every frame")
    args = parser.parse_args()
    flood = Flood(args)
    seconds = asyncio.run(flood.run())
    print(json.dumps({"frames": flood.frames, "connections": flood.connections, "messages": flood.messages,
                      "seconds": round(seconds, 3), "error": flood.error}), flush=True)


if __name__ == "__main__":
    main()
