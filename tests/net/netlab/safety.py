"""Checks made before the lab builds anything: the network tests must never put an mDNS responder,
multicast or a program with devices on the machine's own network."""

import os
import subprocess
from pathlib import Path

POLICY = Path("/usr/sbin/policy-rc.d")


class UnsafeMachine(RuntimeError):
    """The machine is not fit for the lab; nothing has been built."""


def _netns_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/ns/net")
    except OSError:
        return None


def root_namespace_avahi_pids():
    """avahi-daemon processes in the network namespace that this process runs in."""
    own = _netns_of(os.getpid())
    found = []
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            comm = Path(f"/proc/{entry.name}/comm").read_text().strip()
        except OSError:
            continue
        if comm.startswith("avahi-daemon") and _netns_of(entry.name) == own:
            found.append(int(entry.name))
    return found


def check_machine():
    if os.geteuid() != 0:
        raise UnsafeMachine("the network tests need root (namespaces, veth links, mounts)")
    if not POLICY.exists() or not os.access(POLICY, os.X_OK):
        raise UnsafeMachine(f"{POLICY} is missing: a package could start avahi-daemon on this machine's network")
    refused = subprocess.run([str(POLICY), "avahi-daemon", "start"], capture_output=True).returncode
    if refused != 101:
        raise UnsafeMachine(f"{POLICY} answers {refused}, not 101: it does not refuse service starts")
    pids = root_namespace_avahi_pids()
    if pids:
        raise UnsafeMachine(f"avahi-daemon runs in this machine's own network namespace (PID {pids}); "
                            "the tests refuse to run beside it")
