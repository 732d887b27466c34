"""avahi-daemon inside the app namespace, in the foreground with its own configuration, on the
private bus. Its runtime directory is a tmpfs mounted over /run in the private mount namespace that
`ip netns exec` gives it, so nothing is left in the machine's /run. Used from the lab's thread only."""

import time

from .processes import OwnedProcess

_CONFIG = """[server]
host-name={host_name}
cache-entries-max={cache_entries}
use-ipv4=yes
use-ipv6=no
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=10000

[wide-area]
enable-wide-area=no

[publish]
publish-workstation=no
publish-hinfo=no
publish-domain=no
publish-aaaa-on-ipv4=no

[reflector]
enable-reflector=no
"""

READY = "Server startup complete"
DEFAULT_CACHE_ENTRIES = 4096  # avahi-daemon's own default: the records it keeps per interface


class AvahiDaemon:
    """The lab's avahi-daemon, which can be stopped and started again; the lab's thread only."""

    def __init__(self, workdir, netns, bus_address, cleanup):
        self.netns = netns
        self.config = workdir / "avahi.conf"
        self._host_name = f"{netns}-avahi"
        self.config.write_text(_CONFIG.format(host_name=self._host_name, cache_entries=DEFAULT_CACHE_ENTRIES))
        self.bus_address = bus_address
        self._workdir = workdir
        self._starts = 0
        self.process = None
        cleanup.push("stop avahi-daemon", self.stop)

    def env(self):
        return {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DBUS_SYSTEM_BUS_ADDRESS": self.bus_address}

    def start(self, timeout=10):
        self._starts += 1
        script = ("mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon && "
                  f"exec avahi-daemon --no-drop-root --no-chroot --no-proc-title -f {self.config}")
        self.process = OwnedProcess("avahi-daemon", ["ip", "netns", "exec", self.netns, "sh", "-c", script],
                                    env=self.env(), log_path=self._workdir / f"avahi-{self._starts}.log")
        deadline = time.monotonic() + timeout
        while READY not in self.process.log_text():
            if not self.process.running() or time.monotonic() > deadline:
                raise RuntimeError(f"avahi-daemon did not start:\n{self.process.log_text()}")
            time.sleep(0.02)

    def restart_with_cache(self, entries):
        """Stopped and started again keeping up to `entries` records per interface, for a LAN of
        more services than the default holds."""
        self.stop()
        self.config.write_text(_CONFIG.format(host_name=self._host_name, cache_entries=entries))
        self.start()

    def stop(self):
        if self.process and self.process.running():
            self.process.stop()
        self.process = None

    def log_text(self):
        return "\n".join(path.read_text(errors="replace") for path in sorted(self._workdir.glob("avahi-*.log")))
