"""Waiting for a condition with a deadline."""

import time


def wait_until(condition, timeout, what, interval=0.05):
    """Polls `condition` until it returns something true, which is returned; fails with `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def stays_false(condition, duration, what, interval=0.05):
    """Fails as soon as `condition` holds during `duration` seconds."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        value = condition()
        if value:
            raise AssertionError(f"{what}: {value}")
        time.sleep(interval)
