"""Waiting for a condition with a deadline."""

import time


def wait_until(condition, timeout, what, interval=0.05):
    """Polls `condition` until it returns something true, which is returned; fails with `what`.

    A condition that asks the program and finds nothing listening yet (its connection refused) is
    not true yet, and is asked again: the program says what it is about to serve before its
    listener is up. Any other error of the condition fails the wait at once."""
    deadline = time.monotonic() + timeout
    refused = None
    while True:
        try:
            value, refused = condition(), None
        except ConnectionRefusedError as error:
            value, refused = None, error
        if value:
            return value
        if time.monotonic() > deadline:
            last = f" (the last try was refused: {refused})" if refused else ""
            raise AssertionError(f"timed out after {timeout} s waiting for {what}{last}")
        time.sleep(interval)


def stays_false(condition, duration, what, interval=0.05):
    """Fails as soon as `condition` holds during `duration` seconds."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        value = condition()
        if value:
            raise AssertionError(f"{what}: {value}")
        time.sleep(interval)
