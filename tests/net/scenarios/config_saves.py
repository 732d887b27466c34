"""The names of a studio set in one go: one client sends 1,088 renames (17 devices of 64 channels) at
once. Each is applied and comes back to it, while config.json is written a few times a second, not
once per name, and holds the last state a second after the last rename. A SIGTERM right after two
more renames ends the program by itself, with exit status 0 and the second rename on disk."""

import asyncio
import json
import os
import signal
import time

from netlab import strict_ws
from netlab.greeted_client import GREETING
from netlab.renames import carries, rename
from netlab.topology import SELECTED

from . import scenario

DEVICES = 17
CHANNELS = 64
NAME = "x" * 56
SAVED = "Config saved"
WRITES_PER_SECOND = 4
STEP = 5.0  # seconds the client waits for each message it is due
ECHOED_WITHIN = 20.0


async def send_and_read_back(client, renames):
    """Sends the renames without waiting and reads until the last has come back; the seconds from
    the first send to then."""
    started = time.monotonic()
    for command in renames:
        await client.send_json(command)
    while not carries(await client.receive(STEP), renames[-1]):
        if time.monotonic() - started > ECHOED_WITHIN:
            raise AssertionError(f"the last of {len(renames)} renames did not come back within {ECHOED_WITHIN:.0f} s")
    return time.monotonic() - started


async def greeting(client):
    for _ in GREETING:
        await client.receive(STEP)


def saved_config(lab):
    return json.loads((lab.program.home.program_dir / "config.json").read_text())


@scenario
def a_burst_of_renames_is_saved_a_few_times_a_second_and_its_end_survives_sigterm(lab):
    program = lab.start_program(SELECTED.interface)
    pid = program.main_pid()
    loop = lab.app_thread.call(asyncio.new_event_loop)
    lab.cleanup.push("close the client's event loop", lambda: lab.app_thread.call(loop.close))

    def run(coroutine):
        return lab.app_thread.call(loop.run_until_complete, coroutine)

    client = run(strict_ws.connect(SELECTED.host_address, timeout=STEP))
    lab.cleanup.push("drop the client", client.abort)
    run(greeting(client))
    names = {f"pad-{d}": {str(c): NAME for c in range(CHANNELS)} for d in range(DEVICES)}
    burst = [rename(f"pad-{d}", c, NAME) for d in range(DEVICES) for c in range(CHANNELS)]
    writes_before = len(program.log_messages(SAVED))

    took = run(send_and_read_back(client, burst))
    time.sleep(1.0)
    writes = len(program.log_messages(SAVED)) - writes_before
    print(f"  {len(burst)} renames applied and echoed in {took:.2f} s ({len(burst) / took:.0f}/s); "
          f"config.json written {writes} times meanwhile")
    assert saved_config(lab) == {"active_interface": SELECTED.interface, "channel_names": names}, \
        "config.json did not hold the last state a second after the last rename"
    allowed = WRITES_PER_SECOND * (took + 1.0) + 1
    assert writes <= allowed, f"{writes} writes for {len(burst)} renames in {took:.2f} s"

    # The first of the two is written at once, the second waits for the next write: the signal
    # comes before it is due.
    run(send_and_read_back(client, [rename("pad-0", 0, "before the end"), rename("pad-0", 0, "the end")]))
    os.kill(pid, signal.SIGTERM)
    status = program.process.popen.wait(timeout=20)
    assert status == 0, f"the program ended with {status} after SIGTERM"
    names["pad-0"]["0"] = "the end"
    assert saved_config(lab) == {"active_interface": SELECTED.interface, "channel_names": names}, \
        "the last rename before SIGTERM is not on disk"
    console = program.console_text()
    assert "Signal received: closing" in console and "signal=SIGTERM" in console, console[-2000:]
