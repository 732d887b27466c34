"""The lab's side of ws_flood.py: hostile WebSocket clients, each a process of its own, in a namespace
of their own on a LAN, each flooding the program with one kind of frame. Used from the lab's thread
only."""

import json
from pathlib import Path

from .processes import OwnedProcess
from .topology import SELECTED

FLOOD = Path(__file__).resolve().parent.parent / "ws_flood.py"


class WsFloods:
    """The attackers' namespace and the floods started from it; the lab's thread only."""

    def __init__(self, lab, lan=SELECTED):
        self._lab = lab
        self._lan = lan
        self.namespace = lab.topology.add_device_namespace(lan)
        self._count = 0

    def start(self, kind, rate, seconds, text=None, read=True, each=False):
        """Starts one flood (see ws_flood.py for the kinds); wait() gives its outcome."""
        self._count += 1
        argv = ["ip", "netns", "exec", self.namespace.netns, "/usr/bin/python3", str(FLOOD), self._lan.host_address,
                "--kind", kind, "--rate", str(rate), "--seconds", str(seconds)]
        if text is not None:
            argv += ["--text", text]
        if read:
            argv.append("--read")
        if each:
            argv.append("--each")
        process = OwnedProcess(f"ws_flood {self._count} ({kind})", argv, pipes=True,
                               log_path=self._lab.workdir / f"ws_flood-{self._count}.log")
        self._lab.cleanup.push(f"stop ws_flood {self._count}", process.stop)
        return Flood(process, seconds)

    def run(self, kind, rate, seconds, **options):
        return self.start(kind, rate, seconds, **options).wait()


class Flood:
    """One running ws_flood.py; the lab's thread only."""

    def __init__(self, process, seconds):
        self._process = process
        self._seconds = seconds

    def wait(self):
        """Its outcome once it ended: {"frames", "connections", "messages", "seconds", "error"}."""
        self._process.popen.wait(timeout=self._seconds + 60)
        line = self._process.popen.stdout.readline()
        self._process.stop()
        if not line:
            raise RuntimeError(f"ws_flood ended without an outcome:\n{self._process.log_text()[-2000:]}")
        outcome = json.loads(line)
        if outcome["error"]:
            raise AssertionError(f"the strict client found a fault in what the program sent: {outcome['error']}")
        return outcome
