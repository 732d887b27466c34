#!/usr/bin/python3
"""The browser checks' way into the network test lab (tests/net/netlab): builds one lab with the
decoy device streaming on its LAN and the program on the selected interface, then takes commands
on standard input, one JSON object per line, and answers each with one JSON line on standard
output: {"ok": true, ...} or {"ok": false, "error": "..."}. The lab is torn down when standard
input closes or on "quit". Needs root, like the lab.

  {"cmd": "ready"}                           the app namespace and the program's addresses
  {"cmd": "add_device", "rate": r}           a new device on the selected LAN, streaming r/s
  {"cmd": "stream", "address": A, "rate": r} r datagrams per second; 0 silences the device
  {"cmd": "set", "address": A, "fields": {}} MONITORING field values (netlab/device_wire.py)
  {"cmd": "controls", "address": A}          CONTROL datagrams received since the last call
  {"cmd": "link", "up": b}                   the program's interface on the selected LAN goes down or up
  {"cmd": "restart"}                         the program stops and starts again, its files kept
  {"cmd": "stop_program"}                    the program stops (its files kept)
  {"cmd": "start_program"}                   the stopped program starts again
  {"cmd": "quit"}
"""

import argparse
import json
import sys
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "net"))
sys.dont_write_bytecode = True  # keep the work tree clean

from netlab.lab import Lab  # noqa: E402
from netlab.program import SCENARIO_LOG_FILTER  # noqa: E402
from netlab.topology import SELECTED  # noqa: E402

DEFAULT_PROGRAM = HERE.parent.parent.parent / "build" / "debug" / "src" / "app" / "vl-zaderivezu"


def start_stopped_program(lab):
    """Starts the stopped program again in the same home, so the config.json it saved (interface
    and channel names) and its logs carry over, as when a user restarts it: the lab's start writes
    a fresh config.json, which a restart must not do."""
    program = lab.program
    write_config = program.home.write_config
    program.home.write_config = lambda interface, text=None: None
    try:
        program.start(SELECTED.interface, SCENARIO_LOG_FILTER)
    finally:
        program.home.write_config = write_config
    lab.wait_for_web_service()


def serve(lab):
    devices = {}

    def device(arguments):
        address = arguments["address"]
        if address not in devices:
            raise KeyError(f"no device {address}")
        return devices[address]

    def add_device(arguments):
        added = lab.add_device()
        added.stream(arguments.get("rate", 20))
        devices[added.address] = added
        return {"address": added.address, "name": added.label}

    handlers = {
        "ready": lambda a: {"netns": lab.topology.app, "base_url": f"http://{SELECTED.host_address}:8080",
                            "loopback_url": "http://127.0.0.1:8080", "lan_address": SELECTED.host_address},
        "add_device": add_device,
        "stream": lambda a: {"last_sent": device(a).stream(a["rate"])},
        "set": lambda a: device(a).set(**a["fields"]) or {},
        "controls": lambda a: {"packets": [p.data.hex() for p in device(a).controls(clear=True)]},
        "link": lambda a: lab.topology.set_link(SELECTED, a["up"]) or {},
        "restart": lambda a: lab.program.stop() or start_stopped_program(lab) or {},
        "stop_program": lambda a: lab.program.stop() or {},
        "start_program": lambda a: start_stopped_program(lab) or {},
    }
    for line in sys.stdin:
        if not line.strip():
            continue
        request = json.loads(line)
        if request.get("cmd") == "quit":
            break
        try:
            reply = {"ok": True, **handlers[request["cmd"]](request)}
        except Exception as error:  # every failure goes back to the check that asked
            traceback.print_exc(file=sys.stderr)
            reply = {"ok": False, "error": f"{type(error).__name__}: {error}"}
        print(json.dumps(reply), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", type=Path, default=DEFAULT_PROGRAM)
    args = parser.parse_args()
    with Lab(program=args.program) as lab:
        lab.add_decoy()
        lab.start_program(SELECTED.interface)
        serve(lab)


if __name__ == "__main__":
    main()
