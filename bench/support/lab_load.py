"""What the benchmarks that run the program in the network test lab (tests/net/netlab) share: many
simulated devices registered through DNS-SD, MONITORING load from their own addresses
(monitoring_load), WebSocket clients that drain everything (drain_clients), and the program's CPU
time. Used from the benchmark's main thread."""

import concurrent.futures
import json
import os
import select
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "net"))

from netlab.processes import OwnedProcess  # noqa: E402
from netlab.simulators import unique_label  # noqa: E402
from netlab.topology import SELECTED  # noqa: E402
from netlab.wait import wait_until  # noqa: E402

def cpu_seconds(pid):
    """User and system time of a process, all its threads together."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_cpu_seconds(pid):
    """{thread id: (thread name, user and system seconds)} of a process's threads now."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            text = (task / "stat").read_text()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        threads[int(task.name)] = (name, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"))
    return threads


def device_addresses(lab, simulator, count):
    """`count` addresses in the simulator's namespace, its own first."""
    return [simulator.namespace.address] + [lab.topology.add_address(simulator.namespace) for _ in range(count - 1)]


def register_devices(lab, simulator, addresses, expected_total, timeout=60):
    """Announces one simulated device per address and waits until the program has registered
    `expected_total` devices in all."""
    devices = [simulator.add_device(address, unique_label("MK8")) for address in addresses]
    simulator.announce(devices)
    wait_until(lambda: len(lab.rest.get_json("/api/devices")) == expected_total, timeout,
               f"{expected_total} devices registered")
    return devices


class Generator:
    """monitoring_load in the devices' namespace, sending for `addresses`; the benchmark's main
    thread only (its sends run on a thread of their own)."""

    def __init__(self, lab, tools, netns, addresses, name="monitoring_load"):
        self.process = OwnedProcess(name, ["ip", "netns", "exec", netns, str(tools / "monitoring_load"),
                                           "--threads", "2", *addresses],
                                    pipes=True, log_path=lab.workdir / f"{name}.log")
        lab.cleanup.push(f"stop {name}", self.process.stop)
        self._sender = concurrent.futures.ThreadPoolExecutor(max_workers=1, thread_name_prefix=name)
        lab.cleanup.push(f"stop the {name} thread", self._sender.shutdown)

    def _send(self, rate, seconds, live):
        self.process.popen.stdin.write(f"{rate} {seconds}{' live' if live else ''}\n")
        self.process.popen.stdin.flush()
        line = self.process.popen.stdout.readline()
        if not line:
            raise RuntimeError(f"monitoring_load ended: {self.process.log_text()}")
        return json.loads(line)["sent"] / seconds

    def start(self, rate, seconds, live=False):
        """Sends `rate` datagrams per second for `seconds`, with meters that move as programme
        material does when `live` (else with no meter reading); a future of the rate achieved."""
        return self._sender.submit(self._send, rate, seconds, live)

    def send(self, rate, seconds, live=False):
        return self.start(rate, seconds, live).result()


class DrainClients:
    """drain_clients in the program's namespace, connected to the selected LAN's address, with
    `receive_buffer` bytes of socket buffer each (None: drain_clients' own 4 MiB; 0: the system's);
    the benchmark's main thread only."""

    def __init__(self, lab, tools, count, receive_buffer=None):
        buffer = [] if receive_buffer is None else [str(receive_buffer)]
        self.process = OwnedProcess("drain_clients", ["ip", "netns", "exec", lab.topology.app,
                                                      str(tools / "drain_clients"), SELECTED.host_address, "8080",
                                                      str(count), *buffer],
                                    pipes=True, log_path=lab.workdir / "drain_clients.log")
        lab.cleanup.push("stop drain_clients", self.process.stop)
        if self._line(120) != "ready":
            raise RuntimeError(f"the WebSocket clients did not connect: {self.process.log_text()}")

    def _line(self, timeout):
        out = self.process.popen.stdout
        ready, _, _ = select.select([out], [], [], timeout)
        return out.readline().strip() if ready else ""

    def received(self, stall=False):
        """The bytes each client has received so far; with `stall`, every client then stops
        reading for good."""
        self.process.popen.stdin.write("stall\n" if stall else "\n")
        self.process.popen.stdin.flush()
        return json.loads(self._line(10))["bytes"]

    def close(self):
        self.process.stop()
