"""Interfaces that come and go under the program. The selected interface removed and made again
under the same name and address (a USB adapter unplugged and plugged in again): discovery and
MONITORING come back on it by themselves, without a new selection, and the decoy's device stays
out. The saved interface absent at start-up (an adapter plugged in later): selected once it is
there, unless the user chose an interface meanwhile."""

import time

from netlab.clients import Rest
from netlab.topology import DECOY, SELECTED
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


SAVED_ABSENT = "Saved interface no longer exists \u2014 leaving unset"
RESTORED = "Restored saved interface"


def start_with_lan0_absent(lab):
    """The decoy and a device streaming, lan0 unplugged, then the program with lan0 saved: it starts
    without an interface. Returns (device, decoy, local REST client)."""
    decoy = lab.add_decoy()
    device = lab.add_device()
    device.stream(20)
    lab.topology.unplug(SELECTED)
    lab.start_program(SELECTED.interface, wait=False)
    local = Rest(lab.app_thread, "127.0.0.1")
    wait_until(lambda: lab.program.log_messages(SAVED_ABSENT), 30, "the program to find lan0 missing")
    wait_until(lambda: local.get_json("/api/state")["active_interface"] is None, 10, "the program's web service")
    return device, decoy, local


@scenario
def saved_interface_that_appears_later_is_selected(lab):
    device, decoy, local = start_with_lan0_absent(lab)
    lab.topology.plug_back(SELECTED)
    plugged = time.monotonic()

    wait_until(lambda: local.get_json("/api/state")["active_interface"] == SELECTED.interface, 10,
               "lan0 to be selected once it is there")
    record = wait_until(lambda: (lambda r: r if r and r["online"] else None)(
        {r["address"]: r for r in local.get_json("/api/devices")}.get(device.address)), 15,
        "the device on lan0, broadcasting")
    print(f"  the device is there {time.monotonic() - plugged:.1f} s after lan0 appeared")
    assert record["instance_name"] == device.instance_name, record
    restored = lab.program.log_messages(RESTORED)
    assert [event["fields"]["interface"] for event in restored] == [SELECTED.interface], restored
    assert restored[0]["level"] == "INFO", restored
    stays_false(lambda: decoy.address in addresses(local), 2.0, "the decoy's device appeared")


@scenario
def selection_made_before_the_saved_interface_appears_stands(lab):
    device, decoy, local = start_with_lan0_absent(lab)
    assert local.request("POST", f"/api/interfaces/{DECOY.interface}/activate").status == 200
    wait_until(lambda: decoy.address in addresses(local), 15, "the decoy's device on the chosen interface")
    lab.topology.plug_back(SELECTED)

    stays_false(lambda: local.get_json("/api/state")["active_interface"] != DECOY.interface, 4.0,
                "the saved interface replaced the user's choice")
    assert device.address not in addresses(local)
    assert not lab.program.log_messages(RESTORED)
