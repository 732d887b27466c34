"""Clients of the program's web service, run inside the app namespace, where the program serves
http://10.231.1.1:8080/ and ws://10.231.1.1:8080/ws."""

import asyncio
import http.client
import json
import threading
import time
from dataclasses import dataclass

import websockets

from .netns import enter_netns


@dataclass(frozen=True)
class Response:
    """One HTTP answer; immutable."""

    status: int
    content_type: str
    body: bytes

    def json(self):
        return json.loads(self.body)


class Rest:
    """Plain HTTP requests from a thread in the app namespace; thread-safe."""

    def __init__(self, namespace_thread, host, port=8080):
        self._thread = namespace_thread
        self.host = host
        self.port = port

    def _request(self, method, path, timeout):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            connection.request(method, path)
            answer = connection.getresponse()
            return Response(answer.status, answer.getheader("Content-Type", ""), answer.read())
        finally:
            connection.close()

    def request(self, method, path, timeout=5.0):
        return self._thread.call(self._request, method, path, timeout)

    def get_json(self, path):
        response = self.request("GET", path)
        if response.status != 200:
            raise AssertionError(f"GET {path} answered {response.status}: {response.body[:200]!r}")
        return response.json()


class WsClient:
    """One WebSocket client on a thread of its own in the app namespace. Every message received is
    kept with its CLOCK_MONOTONIC arrival time; the lab's thread sends and waits. Thread-safe."""

    def __init__(self, netns, url, connect_timeout=10.0):
        self.url = url
        self.messages = []  # (arrival time, decoded message)
        self.closed = False
        self._changed = threading.Condition()
        self._loop = None
        self._ws = None
        self._error = None
        self._thread = threading.Thread(target=self._run, args=(netns,), name=f"ws-{netns}", daemon=True)
        self._thread.start()
        with self._changed:
            if not self._changed.wait_for(lambda: self._ws or self._error or self.closed, connect_timeout):
                raise TimeoutError(f"no WebSocket connection to {url} within {connect_timeout} s")
        if self._error:
            raise ConnectionError(f"WebSocket {url}: {self._error}")

    def _run(self, netns):
        enter_netns(netns)
        asyncio.run(self._main())

    async def _main(self):
        self._loop = asyncio.get_running_loop()
        try:
            ws = await websockets.connect(self.url, max_size=None, ping_interval=None, close_timeout=1)
        except Exception as error:  # reported to the thread that asked for the connection
            with self._changed:
                self._error = error
                self._changed.notify_all()
            return
        with self._changed:
            self._ws = ws
            self._changed.notify_all()
        try:
            async for raw in ws:
                message = json.loads(raw)
                with self._changed:
                    self.messages.append((time.monotonic(), message))
                    self._changed.notify_all()
        except websockets.ConnectionClosed:
            pass
        finally:
            with self._changed:
                self.closed = True
                self._changed.notify_all()

    @property
    def local_address(self):
        """The client's own (address, port) on its connection."""
        return self._ws.local_address[:2]

    def _run_coroutine(self, coroutine, timeout=5.0):
        return asyncio.run_coroutine_threadsafe(coroutine, self._loop).result(timeout)

    def send(self, message):
        self.send_text(json.dumps(message))

    def send_text(self, text):
        """One text frame holding `text` as it is, JSON or not."""
        self._run_coroutine(self._ws.send(text))

    def command(self, action, **payload):
        self.send({"action": action, "payload": payload})

    def ping(self):
        """One WebSocket ping answered by the server: the round trip in seconds."""
        async def round_trip():
            started = time.monotonic()
            await (await self._ws.ping())
            return time.monotonic() - started
        return self._run_coroutine(round_trip())

    def mark(self):
        """The position after the messages received so far, for waits on what comes next."""
        with self._changed:
            return len(self.messages)

    def since(self, mark):
        with self._changed:
            return [message for _, message in self.messages[mark:]]

    def wait_for(self, predicate, timeout, start=0, what="a matching message"):
        """The first message at or after position `start` that satisfies `predicate`, as
        (position, arrival time, message)."""
        deadline = time.monotonic() + timeout
        position = start
        with self._changed:
            while True:
                while position < len(self.messages):
                    arrived, message = self.messages[position]
                    if predicate(message):
                        return position, arrived, message
                    position += 1
                remaining = deadline - time.monotonic()
                if remaining <= 0 or self.closed:
                    types = [m.get("type") for _, m in self.messages[start:]][-20:]
                    raise AssertionError(f"no {what} within {timeout} s (closed: {self.closed}; last types: {types})")
                self._changed.wait(remaining)

    def close(self):
        if self._ws and not self.closed:
            try:
                self._run_coroutine(self._ws.close())
            except Exception:  # the connection may already be gone with the program
                pass
        self._thread.join(5)


def message_is(kind, **payload):
    """A predicate for a ServerMessage of type `kind` whose payload holds the given members."""
    def matches(message):
        if message.get("type") != kind:
            return False
        body = message.get("payload")
        return all(isinstance(body, dict) and body.get(key) == value for key, value in payload.items())
    return matches
