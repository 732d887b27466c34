"""Greetings of several 64 KiB slices: with 64 devices streaming and long channel names, a hundred
WebSocket clients connect one after another, and each gets its whole greeting, an event after it and
the pong of a ping, as the strict client reads them.

The names are those that a LAN client can set: 17 names of devices with 64 channels each, 56 bytes
long, so the ChannelNamesSnapshot alone runs past 64 KiB; before each client one name changes its
length, so the bytes where the DeviceList's and the snapshot's slices start move from one client to
the next."""

import asyncio
import time

from netlab import greeted_client, strict_ws
from netlab.greeted_client import GREETING
from netlab.renames import carries, rename
from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario
from .common import devices, streaming_devices

STREAMING = 64
RATE = 20  # datagrams per second and device
CLIENTS = 100
NAMED_DEVICES = 17
CHANNELS = 64
NAME = "x" * 56
STEP = 5.0  # seconds a client waits for each thing it is due


async def set_name(control, device_name, channel, name):
    await control.send_json(rename(device_name, channel, name))


async def read_back(control, device_name, channel, name, within):
    """Reads until the rename has come back to the client that sent it; fails when it has not
    within `within` seconds. Reading keeps that client acknowledging what it is sent, as the
    program expects of every client."""
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        if carries(await control.receive(STEP), rename(device_name, channel, name)):
            return
    raise AssertionError(f"the rename of {device_name} channel {channel} to {name!r} did not come back "
                         f"within {within:.0f} s")


async def name_everything(control):
    """Every channel of the named devices gets its long name. The control client reads until the
    last rename has come back to it; the clients check the names in their greetings in any case."""
    started = time.monotonic()
    for device in range(NAMED_DEVICES):
        for channel in range(CHANNELS):
            await set_name(control, f"pad-{device}", channel, NAME)
    await read_back(control, f"pad-{NAMED_DEVICES - 1}", CHANNELS - 1, NAME, 20)
    print(f"  {NAMED_DEVICES * CHANNELS} renames applied and echoed in {time.monotonic() - started:.2f} s")


async def clients_in_a_row(addresses):
    control = await strict_ws.connect(SELECTED.host_address, timeout=STEP)
    try:
        for _ in GREETING:
            await control.receive(STEP)
        await name_everything(control)
        problems = []
        for i in range(CLIENTS):
            # One name a byte longer each time: what starts each slice moves on.
            name = "x" * (1 + i % 64)
            await set_name(control, "pad-0", 0, name)
            await read_back(control, "pad-0", 0, name, STEP)
            problem = await greeted_client.visit(SELECTED.host_address, addresses, STEP, NAMED_DEVICES)
            if problem:
                problems.append(f"client {i}: {problem}")
        return problems
    finally:
        control.abort()


@scenario
def clients_in_a_row_get_greetings_of_many_slices(lab):
    streaming = streaming_devices(lab, STREAMING, RATE)
    lab.start_program(SELECTED.interface)
    wanted = {device.address for device in streaming}
    wait_until(lambda: wanted <= set(devices(lab)), 30, f"all {len(wanted)} devices registered")

    problems = lab.app_thread.submit(lambda: asyncio.run(clients_in_a_row(wanted))).result()
    print(f"  {CLIENTS - len(problems)} of {CLIENTS} clients got all they were due")
    for problem in problems[:10]:
        print(f"  {problem}")
    assert not problems, f"{len(problems)} of {CLIENTS} clients did not get all they were due"
