"""The selected interface removed and made again under the same name and address (a USB adapter
unplugged and plugged in again): discovery and MONITORING come back on it by themselves, without
a new selection, and the decoy's device stays out."""

import time

from netlab.clients import Rest
from netlab.topology import SELECTED
from netlab.wait import stays_false, wait_until

from . import scenario
from .common import devices, start, wait_registered

BACK = "Selected interface is back: restarting discovery and MONITORING reception"


def addresses(rest):
    return {record["address"] for record in rest.get_json("/api/devices")}


@scenario
def selected_interface_recreated_comes_back(lab):
    device, decoy, _ = start(lab, rate=20)
    wait_registered(lab, device.address, 5, lambda r: r["online"], "broadcasting")
    old_index = lab.topology.interface_index(lab.topology.app, SELECTED.interface)
    # lan0's address goes away with it: the program is asked over loopback meanwhile.
    local = Rest(lab.app_thread, "127.0.0.1")

    lab.topology.unplug(SELECTED)
    # Gone with its interface, so what comes back below is a new registration.
    wait_until(lambda: device.address not in addresses(local), 10, "the device removed with lan0")
    lab.topology.plug_back(SELECTED)
    recreated = time.monotonic()
    new_index = lab.topology.interface_index(lab.topology.app, SELECTED.interface)
    assert new_index != old_index, (old_index, new_index)

    first = wait_registered(lab, device.address, 15, lambda r: r["online"], "back and broadcasting")
    print(f"  the device is back {time.monotonic() - recreated:.1f} s after lan0 was made again")
    # MONITORING goes on reaching the registry, on the new socket.
    wait_registered(lab, device.address, 3, lambda r: r["last_seq"] != first["last_seq"], "monitored again")

    back = wait_until(lambda: lab.program.log_messages(BACK), 2, "the log line of the interface's return")
    assert len(back) == 1, back
    fields = back[0]["fields"]
    assert (fields["interface"], str(fields["index"])) == (SELECTED.interface, str(new_index)), back
    assert len(lab.program.log_messages("Switching network interface")) == 1, "a new selection was made"
    assert local.get_json("/api/state")["active_interface"] == SELECTED.interface
    stays_false(lambda: decoy.address in devices(lab), 2.0, "the decoy's device appeared")
    assert decoy.address not in addresses(local)
