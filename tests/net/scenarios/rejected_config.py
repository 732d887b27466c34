"""A config.json that start-up refuses (a compact file of 3,837 named devices whose names, saved
pretty-printed, would pass the file's size bound) is left as it is while the program runs on
defaults, and the first change that saves moves it aside as config.json.rejected-<UTC time>, byte
for byte, with one ERROR that names both files, instead of writing the defaults over every name."""

import json
import time

from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario

DEVICES = 3837
REFUSED = "Config read failed, using defaults"
KEPT = "Config that failed to load kept aside before saving over it"
BOUND = 4 * 1024 * 1024


def compact_config():
    """{"active_interface":"lan0","channel_names":{...}} without a blank: 16 named channels on each
    device, within the bound as it stands and past it once pretty-printed."""
    names = {f"MK8-{d:06X}": {str(c): f"Channel {c:02} of device {d:06} " + "x" * 24 for c in range(16)}
             for d in range(DEVICES)}
    text = json.dumps({"active_interface": SELECTED.interface, "channel_names": names}, separators=(",", ":"))
    return text.encode()


def kept_files(lab):
    return sorted(lab.program.home.program_dir.glob("config.json.rejected-*"))


@scenario
def config_that_failed_to_load_is_kept_aside_by_the_first_save(lab):
    original = compact_config()
    assert len(original) <= BOUND < len(json.dumps(json.loads(original), indent=2)), len(original)
    lab.start_program(None, config=original)
    config = lab.program.home.program_dir / "config.json"
    refused = wait_until(lambda: lab.program.log_messages(REFUSED), 5, "start-up to refuse the file")
    assert "once saved" in refused[0]["fields"]["error"], refused
    assert lab.rest.get_json("/api/state")["active_interface"] is None
    assert config.read_bytes() == original, "start-up changed the file it refused"
    assert not kept_files(lab)

    # The save reads the refused file once more and writes several megabytes: slow in the sanitizer build.
    started = time.monotonic()
    answer = lab.rest.request("POST", f"/api/interfaces/{SELECTED.interface}/activate", timeout=60)
    assert answer.status == 200, answer
    kept = wait_until(lambda: kept_files(lab), 60, "the refused file kept aside")
    saved_after = time.monotonic() - started
    assert len(kept) == 1 and kept[0].read_bytes() == original, [(k.name, k.stat().st_size) for k in kept]
    # Moved aside first, then written anew.
    saved = wait_until(lambda: config.exists() and json.loads(config.read_text()), 60, "the new config.json")
    assert saved == {"active_interface": SELECTED.interface, "channel_names": {}}, saved
    said = wait_until(lambda: lab.program.log_messages(KEPT), 5, "the ERROR about the kept file")
    assert len(said) == 1 and said[0]["level"] == "ERROR", said
    assert str(config) in said[0]["fields"]["path"] and str(kept[0]) in said[0]["fields"]["kept_as"], said
    print(f"  {len(original)} bytes kept as {kept[0].name} {saved_after:.2f} s after the switch")

    ws = lab.connect_ws()
    ws.command("set_channel_name", device_name="MK8-000000", channel=0, name="Kick")
    wait_until(lambda: json.loads(config.read_text())["channel_names"], 5, "the name saved")
    assert kept_files(lab) == kept and len(lab.program.log_messages(KEPT)) == 1
