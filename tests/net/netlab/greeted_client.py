"""One WebSocket client's whole visit, read by the strict client: its 101 answer, the greeting, an
event after it, the pong of a ping and a clean close."""

import asyncio

from netlab import strict_ws

GREETING = ("DeviceList", "InterfaceList", "InterfaceChanged", "ChannelNamesSnapshot")


async def visit(host, addresses, step, named_devices=0):
    """None when the client got all it is due, with the devices at `addresses` in its DeviceList and
    the names of at least `named_devices` devices in its snapshot, each within `step` seconds; else
    what it missed."""
    try:
        client = await strict_ws.connect(host, timeout=step)
    except (OSError, asyncio.TimeoutError) as error:
        return f"no 101 answer: {type(error).__name__}: {error}"
    got = []
    try:
        for kind in GREETING:
            message = await client.receive(step)
            got.append(message.get("type"))
            if got[-1] != kind:
                return f"greeting {got}, expected {list(GREETING)}"
            if kind == "DeviceList" and {device["address"] for device in message["payload"]} != addresses:
                return f"a DeviceList of {len(message['payload'])} devices, expected {len(addresses)}"
            if kind == "ChannelNamesSnapshot" and len(message["payload"]) < named_devices:
                return f"a ChannelNamesSnapshot of {len(message['payload'])} devices"
        got.append((await client.receive(step)).get("type"))
        await client.ping(timeout=step)
        got.append("pong")
        closed = await client.close(timeout=step)
        if not closed.clean:
            return f"the close handshake was not answered after {got}"
        return None
    except asyncio.TimeoutError:
        return f"nothing more within {step} s after {got or 'the 101 answer'}"
    except (strict_ws.Violation, strict_ws.Closed, OSError) as error:
        return f"{type(error).__name__} after {got}: {error}"
    finally:
        client.abort()
