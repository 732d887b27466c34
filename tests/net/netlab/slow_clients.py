"""Many HTTP connections that each send a request one header line at a time and never finish it,
or send nothing at all, held by a thread of their own inside a namespace, for the scenarios about
the program's descriptors. Thread-safe."""

import resource
import selectors
import socket
import threading
import time

from .netns import enter_netns


class SlowClients:
    """`count` connections to address:port from a thread in `netns`, each sending the start of a
    request and then a header line every `interval` seconds, or nothing at all when `interval` is
    None, until close(). Records when the server closes one."""

    def __init__(self, netns, address, port, count, interval, connect_timeout=3.0):
        allow_descriptors(count + 256)
        self._lock = threading.Lock()
        self._ready = threading.Event()
        self._stop = threading.Event()
        self.opened = 0
        self.started_at = None  # CLOCK_MONOTONIC just before the first connection was opened
        self._closed_at = []  # CLOCK_MONOTONIC of each close by the server
        self._thread = threading.Thread(target=self._run, name=f"slow-clients-{netns}", daemon=True,
                                        args=(netns, address, port, count, interval, connect_timeout))
        self._thread.start()
        if not self._ready.wait(count * connect_timeout + 30):
            raise TimeoutError("the slow connections were not opened")

    def closed_by_server(self):
        """The CLOCK_MONOTONIC times at which the server closed one of the connections."""
        with self._lock:
            return list(self._closed_at)

    def close(self):
        self._stop.set()
        self._thread.join(10)

    def _run(self, netns, address, port, count, interval, connect_timeout):
        enter_netns(netns)
        selector = selectors.DefaultSelector()
        try:
            self.started_at = time.monotonic()
            for _ in range(count):
                connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                connection.settimeout(connect_timeout)
                try:
                    connection.connect((address, port))
                    if interval is not None:
                        connection.sendall(f"GET /api/state HTTP/1.1\r\nHost: {address}:{port}\r\n".encode())
                except OSError:
                    connection.close()
                    continue
                connection.setblocking(False)
                selector.register(connection, selectors.EVENT_READ)
            with self._lock:
                self.opened = len(selector.get_map())
            self._ready.set()
            next_line = time.monotonic() + interval if interval is not None else None
            while not self._stop.is_set():
                for key, _ in selector.select(timeout=0.1):
                    self._drop_if_closed(selector, key.fileobj)
                if next_line is not None and time.monotonic() >= next_line:
                    next_line += interval
                    for key in list(selector.get_map().values()):
                        try:
                            key.fileobj.send(b"X-Slow: 1\r\n")
                        except OSError:
                            self._closed(selector, key.fileobj)
        finally:
            self._ready.set()
            for key in list(selector.get_map().values()):
                key.fileobj.close()
            selector.close()

    def _drop_if_closed(self, selector, connection):
        try:
            if connection.recv(4096):
                return  # nothing is due to an unfinished request; whatever comes is dropped
        except BlockingIOError:
            return
        except OSError:
            pass
        self._closed(selector, connection)

    def _closed(self, selector, connection):
        selector.unregister(connection)
        connection.close()
        with self._lock:
            self._closed_at.append(time.monotonic())


def allow_descriptors(needed):
    """Raises this process's soft limit on descriptors to what the connections need."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < needed:
        if hard < needed:
            raise RuntimeError(f"{needed} descriptors needed, the hard limit is {hard}")
        resource.setrlimit(resource.RLIMIT_NOFILE, (needed, hard))
