"""One lab: the namespaces and links of topology.py, a private system bus, avahi-daemon in the app
namespace, simulated devices in namespaces of their own and, when asked, the program. Built on
entering the `with` block, torn down on leaving it, whatever happened: every process by its PID,
every namespace, and the work directory. Used from one thread only."""

import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from . import safety
from .avahi import AvahiDaemon
from .cleanup import Cleanup
from .clients import Rest, WsClient
from .dbus import PrivateBus
from .flood import MdnsFlood
from .listener import GroupListener
from .netns import NamespaceThread
from .processes import OwnedProcess, become_subreaper
from .program import DEFAULT_SCREEN, SCENARIO_LOG_FILTER, Program
from .simulators import SimulatorProcess, unique_label
from .topology import DECOY, SELECTED, Topology
from .wait import wait_until


def unwind_on_signals():
    """Makes Ctrl-C, SIGTERM and SIGHUP raise KeyboardInterrupt in the main thread, so that a lab
    being built or used is torn down; also when the process started with SIGINT ignored, as a
    shell's background job does. Main thread only."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.default_int_handler)


class Lab:
    """A context manager; the thread that entered it only."""

    def __init__(self, program=None, keep_workdir=False):
        self.program_binary = program
        self.keep_workdir = keep_workdir
        self.cleanup = Cleanup()
        self.program = None
        self.simulators = []

    def __enter__(self):
        safety.check_machine()
        become_subreaper()
        try:
            self._build()
        except BaseException:
            self._tear_down()
            raise
        return self

    def _build(self):
        self.workdir = Path(tempfile.mkdtemp(prefix="vlz-net-"))
        if not self.keep_workdir:
            self.cleanup.push("remove the work directory", lambda: shutil.rmtree(self.workdir))
        self.prefix = f"vlz{secrets.token_hex(3)}"
        self.topology = Topology(self.prefix, self.cleanup)
        self.app_thread = NamespaceThread(self.topology.app)
        self.cleanup.push("stop the app namespace thread", self.app_thread.close)
        self.bus = PrivateBus(self.workdir, self.cleanup)
        self.avahi = AvahiDaemon(self.workdir, self.topology.app, self.bus.address, self.cleanup)
        self.avahi.start()
        self.rest = Rest(self.app_thread, SELECTED.host_address)

    def __exit__(self, *exc):
        self._tear_down()
        return False

    def _tear_down(self):
        # A second Ctrl-C must not cut the teardown short and leave namespaces or processes behind.
        previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
        try:
            for failure in self.cleanup.run():
                print(f"lab teardown: {failure}", file=sys.stderr)
        finally:
            signal.signal(signal.SIGINT, previous)

    def add_simulator(self, lan=SELECTED):
        """A device namespace on `lan` with a simulator that can hold many devices."""
        simulator = SimulatorProcess(self.topology.add_device_namespace(lan), self.workdir, self.cleanup)
        self.simulators.append(simulator)
        return simulator

    def add_device(self, lan=SELECTED, model="MK8", announce=True, apply_control=True, ttl=10):
        """One simulated device in a namespace of its own, announced unless told otherwise."""
        simulator = self.add_simulator(lan)
        device = simulator.add_device(simulator.namespace.address, unique_label(model), apply_control)
        if announce:
            device.announce(ttl)
        return device

    def add_flood(self, lan=SELECTED):
        """A namespace on `lan` that can announce thousands of device services at once."""
        return MdnsFlood(self.topology.add_device_namespace(lan), self.workdir, self.cleanup)

    def add_decoy(self, rate=20):
        """The decoy LAN's device: announced and streaming MONITORING, for the whole lab."""
        decoy = self.add_device(DECOY)
        decoy.stream(rate)
        return decoy

    def start_program(self, interface=SELECTED.interface, wait=True, log_filter=SCENARIO_LOG_FILTER,
                      descriptors=None, data_bytes=None, screen=DEFAULT_SCREEN, config=None):
        """`descriptors`: the program's (soft, hard) limit on open descriptors; None keeps the lab's.
        `data_bytes`: the size of a tmpfs that holds the program's folder; None keeps it on disk.
        `screen`: the size and depth of the window's X screen.
        `config`: the bytes of config.json in place of one that selects `interface`."""
        if self.program_binary is None:
            raise RuntimeError("no program given to the lab")
        (self.workdir / "program").mkdir()
        self.program = Program(self.program_binary, self.workdir / "program", self.topology.app, self.bus.address,
                               self.cleanup)
        self.program.start(interface, log_filter, descriptors, data_bytes, screen, config)
        if wait:
            self.wait_for_web_service()
        return self.program

    def wait_for_web_service(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        last_error = None
        while time.monotonic() < deadline:
            if not self.program.running():
                raise RuntimeError(f"the program ended:\n{self.program.console_text()[-3000:]}")
            try:
                if self.rest.request("GET", "/api/state", timeout=1.0).status == 200:
                    return
            except OSError as error:
                last_error = error
            time.sleep(0.1)
        raise RuntimeError(f"the program's web service did not answer within {timeout} s ({last_error})")

    def connect_ws(self):
        client = WsClient(self.topology.app, f"ws://{SELECTED.host_address}:8080/ws")
        self.cleanup.push("close a WebSocket client", client.close)
        return client

    def listen_to_group(self, lan):
        """Counts the MONITORING datagrams that reach the app namespace on `lan`'s interface."""
        listener = GroupListener(self.topology.app, lan.interface, lan.host_address)
        self.cleanup.push(f"stop the group listener on {lan.interface}", listener.close)
        return listener

    def publish_in_app(self, name, service_type, port):
        """A service published by the lab's avahi-daemon on every interface of the app namespace."""
        publisher = OwnedProcess(f"avahi-publish {name}",
                                 ["ip", "netns", "exec", self.topology.app, "avahi-publish", "-s", name, service_type,
                                  str(port)],
                                 env=self.avahi.env(), log_path=self.workdir / f"publish-{name}.log")
        self.cleanup.push(f"stop avahi-publish {name}", publisher.stop)
        wait_until(lambda: "Established" in publisher.log_text(), 10, f"avahi-publish of {name}")
        return publisher

    def avahi_browse(self, service_type):
        """What the lab's avahi-daemon knows of a service type, resolved: one dict per service and
        interface. The program's view must be a subset of this on the selected interface."""
        done = subprocess.run(
            ["ip", "netns", "exec", self.topology.app, "avahi-browse", "--resolve", "--parsable", "--terminate",
             "--no-db-lookup", service_type],
            env=self.avahi.env(), capture_output=True, text=True, timeout=20)
        services = []
        for line in done.stdout.splitlines():
            fields = line.split(";")
            if fields[0] == "=" and len(fields) >= 10:
                services.append({"interface": fields[1], "name": fields[3], "host": fields[6],
                                 "address": fields[7], "port": int(fields[8])})
        return services

    def diagnostics(self):
        """The tails of every log the lab keeps, for a failed scenario's report."""
        parts = []
        if self.program:
            parts.append(("program console", self.program.console_text()))
        parts.append(("avahi-daemon", self.avahi.log_text()))
        for simulator in self.simulators:
            parts.append((f"simulator {simulator.namespace.address}", simulator.process.log_text()))
        return "\n".join(f"--- {name} (last lines)\n" + "\n".join(text.splitlines()[-40:])
                         for name, text in parts if text.strip())
