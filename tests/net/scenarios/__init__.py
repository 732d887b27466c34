"""The network end-to-end scenarios. Each is a function of a fresh Lab, registered by name."""

import importlib

SCENARIOS = {}
# Scenarios that spend minutes waiting on the kernel's clocks with next to no load of their own: a
# run of several scenarios runs each of these beside the others instead of in turn.
WAITING = set()

MODULES = ("harness_check", "discovery", "monitoring", "control", "control_flood", "silence", "interface_switch",
           "interface_return", "interface_link", "interface_flood", "advertising", "avahi_restart", "log_volume",
           "hostile_web_clients", "descriptors", "full_disk", "discovery_flood", "spoofed_sequence", "rejected_config",
           "config_saves", "large_greetings", "vanished_client", "socket_rebuilds", "stalled_client", "demo_as_printed",
           "command_floods", "slow_link")


def scenario(fn):
    SCENARIOS[fn.__name__] = fn
    return fn


def waiting_scenario(fn):
    WAITING.add(fn.__name__)
    return scenario(fn)


def load_all():
    for module in MODULES:
        importlib.import_module(f"scenarios.{module}")
