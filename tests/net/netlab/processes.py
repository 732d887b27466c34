"""Processes the lab starts. Each one is stopped by its PID, together with every process it started
in turn, found through /proc; nothing is ever looked up by name. Used from the lab's thread only."""

import ctypes
import json
import os
import select
import signal
import subprocess
import time
from pathlib import Path

_PR_SET_CHILD_SUBREAPER = 36
_libc = ctypes.CDLL(None, use_errno=True)


def become_subreaper():
    """Orphans of our children (a daemon that forks, a program whose launcher died) are re-parented
    to us instead of init, so every process the lab starts stays in our own process tree."""
    if _libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def _stat_fields(pid):
    """(state, ppid, start time) of a process, or None when it is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except (FileNotFoundError, ProcessLookupError):
        return None
    # The command name is in parentheses and may hold spaces; the fields after it are fixed.
    rest = text[text.rindex(")") + 2:].split()
    return rest[0], int(rest[1]), int(rest[19])


def _parent_map():
    parents = {}
    for entry in os.scandir("/proc"):
        if entry.name.isdigit():
            fields = _stat_fields(int(entry.name))
            if fields:
                parents[int(entry.name)] = fields[1]
    return parents


def descendants(pid):
    """Every living process below pid, parents before their children."""
    parents = _parent_map()
    children = {}
    for child, parent in parents.items():
        children.setdefault(parent, []).append(child)
    found, queue = [], [pid]
    while queue:
        for child in sorted(children.get(queue.pop(0), [])):
            found.append(child)
            queue.append(child)
    return found


class _Identity:
    """A PID together with its start time, so that a reused PID is never mistaken for ours; the
    lab's thread only."""

    def __init__(self, pid):
        fields = _stat_fields(pid)
        self.pid = pid
        self.start = fields[2] if fields else None

    def alive(self):
        fields = _stat_fields(self.pid)
        if fields is None or fields[2] != self.start:
            return False
        if fields[0] == "Z":
            self.reap()
            return False
        return True

    def reap(self):
        try:
            os.waitpid(self.pid, os.WNOHANG)
        except ChildProcessError:
            pass

    def signal(self, sig):
        if self.alive():
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass


class OwnedProcess:
    """One process started by the lab, in a session of its own so that a Ctrl-C on the terminal
    reaches only the lab, which then stops everything in order. The lab's thread only."""

    def __init__(self, name, argv, *, env=None, log_path=None, pipes=False):
        self.name = name
        self.argv = argv
        self.log_path = Path(log_path) if log_path else None
        log = open(self.log_path, "ab") if self.log_path else subprocess.DEVNULL
        try:
            self.popen = subprocess.Popen(
                argv,
                env=env,
                stdin=subprocess.PIPE if pipes else subprocess.DEVNULL,
                stdout=subprocess.PIPE if pipes else log,
                stderr=log,
                start_new_session=True,
                text=pipes,
                bufsize=1 if pipes else -1,
            )
        finally:
            if log is not subprocess.DEVNULL:
                log.close()
        self.pid = self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def log_text(self):
        if self.log_path and self.log_path.exists():
            return self.log_path.read_text(errors="replace")
        return ""

    def stop(self, grace=3.0):
        """SIGTERM to the process and all its descendants (deepest first), SIGKILL to whatever is
        left after the grace period; returns the names of processes that needed SIGKILL."""
        tree = [_Identity(self.pid)] + [_Identity(pid) for pid in descendants(self.pid)]
        for member in reversed(tree):
            member.signal(signal.SIGTERM)
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            self.popen.poll()
            if not any(member.alive() for member in tree):
                break
            time.sleep(0.02)
        killed = []
        for member in reversed(tree):
            if member.alive():
                killed.append(member.pid)
                member.signal(signal.SIGKILL)
        self.popen.wait()
        deadline = time.monotonic() + grace
        while any(member.alive() for member in tree) and time.monotonic() < deadline:
            time.sleep(0.01)
        for stream in (self.popen.stdin, self.popen.stdout):
            if stream:
                stream.close()
        return killed


class CommandPipe:
    """The standard input and output of a process started with pipes that takes one JSON command a
    line and answers each with one JSON line, {"ok": true, ...} or {"ok": false, "error": "..."},
    after a first line that says it is ready. The lab's thread only."""

    def __init__(self, process, who, ready_within=15.0):
        self.process = process
        self.who = who
        self._read_reply(ready_within)

    def _read_reply(self, timeout):
        out = self.process.popen.stdout
        ready, _, _ = select.select([out], [], [], timeout)
        line = out.readline() if ready else ""
        if not line:
            raise RuntimeError(f"{self.who} did not answer:\n{self.process.log_text()}")
        reply = json.loads(line)
        if not reply["ok"]:
            raise RuntimeError(f"{self.who}: {reply['error']}")
        return reply

    def request(self, cmd, reply_within=10.0, **arguments):
        self.process.popen.stdin.write(json.dumps({"cmd": cmd, **arguments}) + "\n")
        self.process.popen.stdin.flush()
        return self._read_reply(reply_within)
