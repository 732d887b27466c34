"""The program's folder on a full disk (a 2 MiB tmpfs filled up): config.json keeps its last
whole content, the failed saves and the lost log lines are each said once on the console, and once
the disk has room again both say so, with how many saves failed and how many lines were lost."""

import json

from netlab.clients import message_is
from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario
from .common import wait_registered

SAVE_FAILED = "Config write failed"
SAVED_AGAIN = "Config written again after failed saves"
LOG_FAILED = "Cannot write the log file \u2014 its lines are lost until it can be written again"
LOG_AGAIN = "The log file can be written again"
EDITS = 40


def console_lines(lab, message):
    return [line for line in lab.program.console_text().splitlines() if f" {message}" in line]


def field(line, name):
    """The value of `name=` in a console line, up to the next blank."""
    return line.split(f" {name}=", 1)[1].split(" ", 1)[0]


def saved_config(lab):
    done = lab.program.in_program_mounts("cat", str(lab.program.home.program_dir / "config.json"))
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def name_edit(lab, ws, device, name):
    mark = ws.mark()
    ws.command("set_channel_name", device_name=device.label, channel=0, name=name)
    ws.wait_for(lambda m: message_is("ChannelNameUpdate", device_name=device.label)(m) and m["payload"]["name"] == name,
                5, mark, what=f"the name {name!r} over the WebSocket")


@scenario
def full_disk_is_said_once_and_its_end_with_what_was_lost(lab):
    lab.add_decoy()
    device = lab.add_device()
    device.stream(50)  # each datagram is a TRACE line in the log file
    lab.start_program(SELECTED.interface, data_bytes=2 * 1024 * 1024)
    ws = lab.connect_ws()
    wait_registered(lab, device.address, 15, lambda r: r["online"], "broadcasting")
    folder = lab.program.home.program_dir
    before = saved_config(lab)

    filled = lab.program.in_program_mounts("sh", "-c", f'cat /dev/zero > "{folder}/filler"; df -k "{folder}"')
    assert " 100% " in filled.stdout, filled.stdout
    for i in range(EDITS):
        name_edit(lab, ws, device, f"n{i}")
    wait_until(lambda: console_lines(lab, LOG_FAILED), 5, "the log writer to say it cannot write")
    # The saves run on a thread of their own: nothing orders their failure before the log writer's.
    wait_until(lambda: console_lines(lab, SAVE_FAILED), 5, "the saves to say they failed")

    failed = console_lines(lab, SAVE_FAILED)
    assert len(failed) == 1, failed
    assert "error=No space left on device" in failed[0], failed
    log_failed = console_lines(lab, LOG_FAILED)
    assert len(log_failed) == 1 and "error=No space left on device" in log_failed[0], log_failed
    assert saved_config(lab) == before, "config.json changed on the full disk"

    lab.program.in_program_mounts("rm", f"{folder}/filler")
    name_edit(lab, ws, device, "after")
    again = wait_until(lambda: console_lines(lab, SAVED_AGAIN), 5, "the save to say it works again")
    # The edits share writes: every write that failed is counted, one per edit at most.
    assert len(again) == 1 and 1 <= int(field(again[0], "failed_saves")) <= EDITS, again
    print(f"  {field(again[0], 'failed_saves')} writes failed for {EDITS} edits")
    log_again = wait_until(lambda: console_lines(lab, LOG_AGAIN), 5, "the log writer to say it writes again")
    assert len(log_again) == 1 and int(field(log_again[0], "lines_lost")) > 0, log_again
    wait_until(lambda: saved_config(lab)["channel_names"][device.label] == {"0": "after"}, 2, "the last edit saved")
    assert len(console_lines(lab, SAVE_FAILED)) == 1 and len(console_lines(lab, LOG_FAILED)) == 1
