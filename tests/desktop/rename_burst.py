"""Renames in a burst, and what the program saved of them once it has ended.

usage: rename_burst.py send <count> <seconds file>
         in the program's network namespace: sends <count> renames over ws://127.0.0.1:8080/ws at
         once, reads until the last has come back, and writes the seconds that took to the file
       rename_burst.py check <count> <seconds file> <program's data folder>
         after the program has ended: its config.json holds every rename, and its log file shows
         that the burst was written at most four times a second, not once per rename
Exits 0 when all went as said, else 1 with the reason on standard error.
"""

import asyncio
import json
import sys
import time
from pathlib import Path

import websockets

CHANNELS = 64
WRITES_PER_SECOND = 4


def names(count):
    """The renames' (device, channel, name) in the order they are sent: the last one names a
    channel that the burst names before, so only the last write can hold it."""
    renames = [(f"pad-{i // CHANNELS}", i % CHANNELS, f"name {i}") for i in range(count - 1)]
    return renames + [("pad-0", 0, "the last")]


async def send(count):
    renames = names(count)
    async with websockets.connect("ws://127.0.0.1:8080/ws", max_size=None, ping_interval=None) as ws:
        started = time.monotonic()
        for device, channel, name in renames:
            await ws.send(json.dumps({"action": "set_channel_name",
                                      "payload": {"device_name": device, "channel": channel, "name": name}}))
        device, channel, name = renames[-1]
        async for raw in ws:
            message = json.loads(raw)
            if message.get("type") == "ChannelNameUpdate" and message["payload"] == {
                    "device_name": device, "channel": channel, "name": name}:
                return time.monotonic() - started
            if time.monotonic() - started > 20:
                raise AssertionError(f"the last of {count} renames did not come back within 20 s")


def check(count, seconds, data):
    expected = {}
    for device, channel, name in names(count):
        expected.setdefault(device, {})[str(channel)] = name
    saved = json.loads((data / "config.json").read_text())["channel_names"]
    if saved != expected:
        return "config.json does not hold the last rename of each channel"
    log = "".join(path.read_text(errors="replace") for path in sorted((data / "logs").glob("*.log")))
    writes = log.count('"message":"Config saved"')
    if writes > WRITES_PER_SECOND * (seconds + 1) + 1:
        return f"{writes} writes for {count} renames in {seconds:.2f} s"
    return None


def main():
    command, count, seconds_file = sys.argv[1], int(sys.argv[2]), Path(sys.argv[3])
    if command == "send":
        seconds_file.write_text(str(asyncio.run(send(count))))
        return 0
    if not seconds_file.exists():
        print("the renames did not all come back", file=sys.stderr)
        return 1
    problem = check(count, float(seconds_file.read_text()), Path(sys.argv[4]))
    if problem:
        print(problem, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
