"""WebSocket clients that come and go while no device streams leave nothing behind: under the usual
limit of 1,024 descriptors, 1,500 handshakes each followed by a close (a close frame, or the
connection dropped without one) keep the web service answering, and the program's open
descriptors fall back to where they were."""

import asyncio
import base64
import os
import resource

import websockets

from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario

DESCRIPTOR_LIMIT = 1024
CLIENTS = 1500
AT_ONCE = 10
URL = f"ws://{SELECTED.host_address}:8080/ws"
# The window's own connection and the program's other descriptors may move a little meanwhile.
SLACK = 8


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


async def close_frame(number):
    """A handshake and a proper close: the client's close frame, the server's answer."""
    ws = await websockets.connect(URL, open_timeout=5, close_timeout=5, ping_interval=None)
    await ws.close()


async def dropped_connection(number):
    """A handshake, then the TCP connection ends without a close frame."""
    reader, writer = await asyncio.open_connection(SELECTED.host_address, 8080)
    key = base64.b64encode(number.to_bytes(16, "big")).decode()
    writer.write((f"GET /ws HTTP/1.1\r\nHost: {SELECTED.host_address}:8080\r\nConnection: Upgrade\r\n"
                  f"Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: {key}\r\n\r\n").encode())
    head = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 5)
    if not head.startswith(b"HTTP/1.1 101 "):
        raise ConnectionError(head.split(b"\r\n", 1)[0].decode(errors="replace"))
    writer.close()
    await writer.wait_closed()


async def client(number):
    # Enough dropped connections on their own to use up the limit if they kept their descriptors.
    ending = close_frame if number % 5 == 0 else dropped_connection
    try:
        await ending(number)
    except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, websockets.WebSocketException) as error:
        raise AssertionError(f"client {number} of {CLIENTS} ({ending.__name__}): {type(error).__name__}: {error}") \
            from error


async def churn():
    for first in range(0, CLIENTS, AT_ONCE):
        await asyncio.gather(*(client(n) for n in range(first, min(first + AT_ONCE, CLIENTS))))


@scenario
def closed_websockets_release_their_descriptors(lab):
    lab.add_decoy()
    lab.start_program(SELECTED.interface)
    pid = lab.program.main_pid()
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (DESCRIPTOR_LIMIT, DESCRIPTOR_LIMIT))
    assert lab.rest.get_json("/api/devices") == []
    before = open_descriptors(pid)

    lab.app_thread.call(lambda: asyncio.run(churn()))

    assert lab.rest.request("GET", "/api/state").status == 200
    wait_until(lambda: open_descriptors(pid) <= before + SLACK, 10, f"the open descriptors to fall back near {before}")
    print(f"open descriptors: {before} before, {open_descriptors(pid)} after {CLIENTS} clients")
