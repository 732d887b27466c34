"""A TCP forwarder from 127.0.0.1 of this machine into the app namespace: it listens on the loopback
only and opens each upstream connection from a thread inside the namespace, so a browser on the
machine reaches the program while the lab's LANs stay unrouted and no link, address or multicast
of the lab appears in the machine's own namespace. Runs on a thread of its own; thread-safe."""

import asyncio
import socket
import threading

from .netns import NamespaceThread


class Forwarder:
    def __init__(self, netns, port, upstream):
        self._upstream = upstream
        self._connector = NamespaceThread(netns)
        self._listener = socket.create_server(("127.0.0.1", port))
        self._loop = None
        self._started = threading.Event()
        self._thread = threading.Thread(target=lambda: asyncio.run(self._serve()), daemon=True, name="forwarder")
        self._thread.start()
        self._started.wait(5)

    def _connect_upstream(self):
        return socket.create_connection(self._upstream, timeout=5)

    async def _serve(self):
        self._loop = asyncio.get_running_loop()
        self._stopped = asyncio.Event()
        server = await asyncio.start_server(self._forward, sock=self._listener)
        self._started.set()
        async with server:
            await self._stopped.wait()

    async def _forward(self, client_reader, client_writer):
        try:
            upstream = await self._loop.run_in_executor(None, self._connector.call, self._connect_upstream)
        except OSError:
            client_writer.close()
            return
        upstream.setblocking(False)
        upstream_reader, upstream_writer = await asyncio.open_connection(sock=upstream)

        async def pump(reader, writer):
            try:
                while data := await reader.read(65536):
                    writer.write(data)
                    await writer.drain()
            except ConnectionError:
                pass
            finally:
                writer.close()

        await asyncio.gather(pump(client_reader, upstream_writer), pump(upstream_reader, client_writer))

    def close(self):
        if self._loop:
            self._loop.call_soon_threadsafe(self._stopped.set)
        self._thread.join(5)
        self._connector.close()
