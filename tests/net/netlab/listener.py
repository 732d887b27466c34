"""A second member of the MONITORING group on one interface of the app namespace, counting what
reaches that interface. It proves the decoy's datagrams really arrive beside the program; and since
it joins the group on the decoy interface, a program socket without SO_BINDTODEVICE would be handed
those datagrams too (IP_MULTICAST_ALL), which is the fault the decoy must catch. Thread-safe."""

import collections
import socket
import threading

from .device_wire import GROUP, PORT
from .netns import enter_netns


class GroupListener:
    """Receives on a thread of its own in the app namespace; thread-safe."""

    def __init__(self, netns, interface, interface_address):
        self._counts = collections.Counter()
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._ready = threading.Event()
        self._error = None
        self._thread = threading.Thread(target=self._run, args=(netns, interface, interface_address), daemon=True,
                                        name=f"group-listener-{interface}")
        self._thread.start()
        self._ready.wait(5)
        if self._error:
            raise self._error

    def _open(self, netns, interface, interface_address):
        enter_netns(netns)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, interface.encode())
        sock.bind(("0.0.0.0", PORT))
        membership = socket.inet_aton(GROUP) + socket.inet_aton(interface_address)
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
        sock.settimeout(0.1)
        return sock

    def _run(self, netns, interface, interface_address):
        try:
            sock = self._open(netns, interface, interface_address)
        except OSError as error:
            self._error = error
            self._ready.set()
            return
        self._ready.set()
        with sock:
            while not self._stop.is_set():
                try:
                    _, (source, _) = sock.recvfrom(2048)
                except socket.timeout:
                    continue
                with self._lock:
                    self._counts[source] += 1

    def counts(self):
        with self._lock:
            return dict(self._counts)

    def close(self):
        self._stop.set()
        self._thread.join(2)
