"""The program under test, run under xvfb-run inside the app namespace with a home of its own: fresh
XDG data, config, cache and runtime directories, a private system bus, no session bus, and a desktop
whose only http/https handler records the URL it was asked to open, so no real browser can ever be
started. Used from the lab's thread only."""

import json
import os
import subprocess
import time
from pathlib import Path

from .processes import OwnedProcess, descendants

# For the scenarios: every event of the program's own modules, and each accepted MONITORING
# datagram with its source. None runs the program with its built-in filter, as users do.
SCENARIO_LOG_FILTER = "warn,vl_zaderivezu=debug,vl_zaderivezu::network::device_poller=trace"

DEFAULT_SCREEN = "1280x800x24"

_RECORDER = """#!/bin/sh
printf '%s\\n' "$1" >> "{urls}"
"""

_RECORDER_ENTRY = """[Desktop Entry]
Type=Application
Name=URL recorder
Exec={recorder} %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
"""

_MIMEAPPS = """[Default Applications]
x-scheme-handler/http=vlz-url-recorder.desktop
x-scheme-handler/https=vlz-url-recorder.desktop
"""


class ProgramHome:
    """The program's private directories and desktop settings; the lab's thread only."""

    def __init__(self, root):
        self.root = root
        self.home = root / "home"
        self.data = self.home / ".local" / "share"
        self.config = self.home / ".config"
        self.cache = self.home / ".cache"
        self.runtime = root / "runtime"
        self.system_data = root / "share"  # /usr/share without its applications
        self.system_config = root / "xdg"
        self.opened_urls = root / "opened-urls"
        for directory in (self.data / "applications", self.config, self.cache, self.system_data, self.system_config):
            directory.mkdir(parents=True, exist_ok=True)
        self.runtime.mkdir(mode=0o700)
        for entry in Path("/usr/share").iterdir():
            if entry.name != "applications":
                (self.system_data / entry.name).symlink_to(entry)
        recorder = root / "record-url"
        recorder.write_text(_RECORDER.format(urls=self.opened_urls))
        recorder.chmod(0o755)
        (self.data / "applications" / "vlz-url-recorder.desktop").write_text(_RECORDER_ENTRY.format(recorder=recorder))
        (self.config / "mimeapps.list").write_text(_MIMEAPPS)

    @property
    def program_dir(self):
        return self.data / "vl-zaderivezu"

    def write_config(self, interface, text=None):
        """config.json selecting `interface`, or holding `text` (bytes) as it is when given."""
        self.program_dir.mkdir(parents=True, exist_ok=True)
        if text is None:
            text = json.dumps({"active_interface": interface, "channel_names": {}}, indent=2).encode()
        (self.program_dir / "config.json").write_bytes(text)


class Program:
    """The program's process and its logs; the lab's thread only."""

    def __init__(self, binary, root, netns, bus_address, cleanup):
        self.binary = Path(binary).resolve()
        self.netns = netns
        self.home = ProgramHome(root)
        self.bus_address = bus_address
        self.console_log = root / "console.log"
        self.process = None
        cleanup.push("stop the program", self.stop)

    def env(self, log_filter):
        home = self.home
        env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "LANG": "C.UTF-8",
            "HOME": str(home.home),
            "XDG_DATA_HOME": str(home.data),
            "XDG_CONFIG_HOME": str(home.config),
            "XDG_CACHE_HOME": str(home.cache),
            "XDG_RUNTIME_DIR": str(home.runtime),
            "XDG_DATA_DIRS": str(home.system_data),
            "XDG_CONFIG_DIRS": str(home.system_config),
            "DBUS_SYSTEM_BUS_ADDRESS": self.bus_address,
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={home.runtime}/no-session-bus",
            "NO_AT_BRIDGE": "1",
            "NO_COLOR": "1",
        }
        if log_filter is not None:
            env["VL_ZADERIVEZU_LOG"] = log_filter
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "VL_ZADERIVEZU_LOG"):
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def start(self, interface, log_filter, descriptors=None, data_bytes=None, screen=DEFAULT_SCREEN, config=None):
        """Starts the program with a config.json that selects `interface` (None: no interface), or
        that holds the bytes `config` when given, with the (soft, hard) limit on open descriptors
        when `descriptors` is given, on an X screen of `screen` (width x height x depth). With
        `data_bytes`, the program's folder (config.json, logs) is a tmpfs of that size, mounted in
        the program's own mount namespace only: look into it with in_program_mounts."""
        if not self.binary.exists():
            raise FileNotFoundError(f"no program at {self.binary}")
        self.home.write_config(interface, config)
        limit = ["prlimit", f"--nofile={descriptors[0]}:{descriptors[1]}"] if descriptors else []
        folder = []
        if data_bytes:
            # `ip netns exec` gives the command a mount namespace of its own; the prepared folder's
            # files are copied onto the tmpfs that then hides it.
            staged = self.home.root / "staged-data"
            self.home.program_dir.rename(staged)
            self.home.program_dir.mkdir()
            folder = ["sh", "-c", 'mount -t tmpfs -o size="$1" tmpfs "$2" && cp -a "$3"/. "$2" && shift 3 && exec "$@"',
                      "sh", str(data_bytes), str(self.home.program_dir), str(staged)]
        self.process = OwnedProcess(
            "vl-zaderivezu",
            ["ip", "netns", "exec", self.netns, *folder, *limit, "xvfb-run", "-a", "-s",
             f"-screen 0 {screen} -nolisten tcp", str(self.binary)],
            env=self.env(log_filter), log_path=self.console_log)

    def in_program_mounts(self, *argv):
        """Runs a command in the program's mount namespace; its completed process, output as text."""
        return subprocess.run(["nsenter", "--target", str(self.main_pid()), "--mount", *argv], capture_output=True,
                              text=True, timeout=30)

    def running(self):
        return self.process is not None and self.process.running()

    def main_pid(self, timeout=10.0):
        """The PID of the program itself (xvfb-run's child), once it runs."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for pid in descendants(self.process.pid):
                try:
                    if Path(f"/proc/{pid}/exe").resolve() == self.binary:
                        return pid
                except OSError:
                    continue
            time.sleep(0.05)
        raise RuntimeError("the program's process did not appear under xvfb-run")

    def stop(self):
        if self.process and self.process.running():
            self.process.stop()

    def descriptor_limits(self):
        """The program's (soft, hard) limit on open descriptors, as the kernel holds it now."""
        for line in Path(f"/proc/{self.main_pid()}/limits").read_text().splitlines():
            if line.startswith("Max open files"):
                soft, hard = line.split()[3:5]
                return int(soft), int(hard)
        raise RuntimeError("no descriptor limit in /proc")

    def open_descriptors(self):
        """How many descriptors the program holds now."""
        return len(list(Path(f"/proc/{self.main_pid()}/fd").iterdir()))

    def log_events(self):
        """Every complete JSON line of the program's log files, in file order."""
        events = []
        for path in sorted((self.home.program_dir / "logs").glob("vl-zaderivezu.*.log")):
            for line in path.read_text(errors="replace").splitlines():
                try:
                    events.append(json.loads(line))
                except json.JSONDecodeError:
                    continue  # a line the writer has not finished yet
        return events

    def log_messages(self, message):
        return [event for event in self.log_events() if event.get("fields", {}).get("message") == message]

    def console_text(self):
        return self.console_log.read_text(errors="replace") if self.console_log.exists() else ""

    def opened_urls(self):
        path = self.home.opened_urls
        return path.read_text().splitlines() if path.exists() else []
