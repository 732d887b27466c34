"""Undo actions of a lab, run in reverse order of registration. Used from the lab's thread only."""


class Cleanup:
    """A stack of undo actions; the lab's thread only."""

    def __init__(self):
        self._actions = []

    def push(self, what, action):
        self._actions.append((what, action))

    def run(self):
        """Runs every action, also after one has failed; returns the failures as texts."""
        failures = []
        while self._actions:
            what, action = self._actions.pop()
            try:
                action()
            except Exception as error:  # every undo must run; the failures are reported together
                failures.append(f"{what}: {error}")
        return failures
