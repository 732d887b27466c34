"""The checks' side of page_probe.cpp: runs async JavaScript function bodies in the program's
window and returns their JSON values. One Probe per program run; used from one thread only."""

import json
import time
from pathlib import Path


class PageError(Exception):
    """The page's promise rejected, or the script threw; the message is what the page gave."""


class Probe:
    def __init__(self, directory):
        self.dir = Path(directory)
        self.next = 0

    def call(self, body, timeout=20.0):
        """Runs `body` as the body of an async function in the page; its value, decoded."""
        number = self.next
        self.next += 1
        temporary = self.dir / f"req-{number}.tmp"
        temporary.write_text(body)
        temporary.rename(self.dir / f"req-{number}.js")
        answer = self.dir / f"res-{number}.json"
        deadline = time.monotonic() + timeout
        while not answer.exists():
            if time.monotonic() > deadline:
                raise TimeoutError(f"the page did not answer within {timeout} s: {body[:80]}")
            time.sleep(0.05)
        reply = json.loads(answer.read_text())
        if "error" in reply:
            raise PageError(reply["error"])
        return reply["ok"]

    def invoke(self, command, args=None):
        """The page's own call of a desktop command: (True, value) or (False, error text)."""
        # The value travels as JSON text: the page's own key order survives only that way.
        ok, value = self.call(f"""
            try {{
              return [true, JSON.stringify(await window.__VLZ_IPC__.invoke({json.dumps(command)}, {json.dumps(args)}))];
            }} catch (error) {{
              return [false, error];
            }}""")
        return [ok, json.loads(value) if ok else value]

    def wait_for(self, condition_body, timeout=30.0, what="the page"):
        """Polls a function body that returns true once the page is ready."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.call(condition_body, timeout=max(1.0, deadline - time.monotonic())):
                    return
            except PageError:
                pass
            if time.monotonic() > deadline:
                raise TimeoutError(f"{what} within {timeout} s")
            time.sleep(0.2)
