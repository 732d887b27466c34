"""The names of a studio set in one go: one client sends 1,088 renames (17 devices of 64 channels) at
once. Each is applied and comes back to it, while config.json is written a few times a second, not
once per name, and holds the last state a second after the last rename. A SIGTERM that comes while
a rename waits for its write ends the program by itself, with exit status 0 and that rename on disk."""

import asyncio
import json
import os
import signal
import time

from netlab import strict_ws
from netlab.greeted_client import GREETING
from netlab.renames import carries, rename
from netlab.topology import SELECTED
from netlab.wait import wait_until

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


def sigterm_while_a_rename_waits(program, run, client, first, last):
    """Renames `first` and watches the file until it holds it, then renames `last` and sends SIGTERM
    as soon as it has come back: the next write is not due until a quarter second after the one
    before, so only the write the program makes as it ends can carry `last` (a program that left it
    to its next write lost it in each of several runs; the file is watched rather than the log,
    which says so later and leaves less of the quarter second). The program's exit status."""
    wanted = first["payload"]
    saved = program.home.program_dir / "config.json"
    run(send_and_read_back(client, [first]))
    wait_until(lambda: json.loads(saved.read_text())["channel_names"].get(wanted["device_name"], {})
               .get(str(wanted["channel"])) == wanted["name"], STEP, "the write of the first rename", interval=0.01)
    run(send_and_read_back(client, [last]))
    os.kill(program.main_pid(), signal.SIGTERM)
    return program.process.popen.wait(timeout=20)


def saved_config(lab):
    return json.loads((lab.program.home.program_dir / "config.json").read_text())


@scenario
def a_burst_of_renames_is_saved_a_few_times_a_second_and_its_end_survives_sigterm(lab):
    program = lab.start_program(SELECTED.interface)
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

    status = sigterm_while_a_rename_waits(program, run, client, rename("pad-0", 0, "before the end"),
                                          rename("pad-0", 0, "the end"))
    assert status == 0, f"the program ended with {status} after SIGTERM"
    names["pad-0"]["0"] = "the end"
    assert saved_config(lab) == {"active_interface": SELECTED.interface, "channel_names": names}, \
        "the last rename before SIGTERM is not on disk"
    console = program.console_text()
    assert "Signal received: closing" in console and "signal=SIGTERM" in console, console[-2000:]
