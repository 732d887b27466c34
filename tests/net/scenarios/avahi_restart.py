"""The program lives through avahi-daemon going away and coming back: discovery and the web
service announcement return without a restart of the program, also when the daemon only appears
after the program has started."""

import time

from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario
from .common import devices, start, wait_registered
from .advertising import SERVICE


def _announced_on_lan(stack):
    return stack.resolve("_http._tcp.local.", SERVICE)["found"]


@scenario
def avahi_restart_brings_discovery_back(lab):
    device, _, _ = start(lab, rate=20)
    pid = lab.program.main_pid()

    lab.avahi.stop()
    time.sleep(1.0)
    lab.avahi.start()

    # A device that appears only after the restart is found, and the old one is still known.
    newcomer = lab.add_device()
    wait_registered(lab, newcomer.address, 20)
    assert device.address in devices(lab)
    wait_until(lambda: _announced_on_lan(lab.simulators[1]), 15, "the web service announced again")
    assert lab.program.running() and lab.program.main_pid() == pid, "the program was restarted"


@scenario
def discovery_starts_when_avahi_appears(lab):
    lab.avahi.stop()
    lab.add_decoy()
    device = lab.add_device()
    lab.start_program(SELECTED.interface)
    time.sleep(1.0)
    assert devices(lab) == {}

    lab.avahi.start()
    wait_registered(lab, device.address, 20)
    wait_until(lambda: _announced_on_lan(lab.simulators[1]), 15, "the web service announced")
