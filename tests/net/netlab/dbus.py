"""A private system bus for avahi-daemon and the program: its socket lives in the lab's work
directory, never in /run/dbus. Used from the lab's thread only."""

import time

from .processes import OwnedProcess

_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


class PrivateBus:
    """The dbus-daemon process of one lab; the lab's thread only."""

    def __init__(self, workdir, cleanup):
        self.socket = workdir / "system_bus_socket"
        config = workdir / "dbus.conf"
        config.write_text(_CONFIG.format(socket=self.socket))
        self.address = f"unix:path={self.socket}"
        self.process = OwnedProcess("dbus-daemon", ["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile"],
                                    log_path=workdir / "dbus.log")
        cleanup.push("stop dbus-daemon", self.process.stop)
        deadline = time.monotonic() + 5
        while not self.socket.exists():
            if not self.process.running() or time.monotonic() > deadline:
                raise RuntimeError(f"dbus-daemon did not start: {self.process.log_text()}")
            time.sleep(0.01)
