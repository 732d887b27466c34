"""Switching the interface empties the registry, restarts discovery and polling on the new one and
moves CONTROL to its address; devices of the old interface stay out, although they go on
streaming and their announcements stay in avahi's cache."""

from netlab.clients import message_is
from netlab.topology import DECOY, SELECTED
from netlab.wait import stays_false

from . import scenario
from .common import collect_controls, devices, packets, start, wait_registered


def online(address):
    return lambda m: message_is("DeviceOnline", address=address)(m) and m["payload"]["online"]


@scenario
def interface_switch_empties_registry_and_rediscovers(lab):
    device, decoy, ws = start(lab, rate=20)
    ws.wait_for(online(device.address), 5, what="the device broadcasting")

    mark = ws.mark()
    answer = lab.rest.request("POST", f"/api/interfaces/{DECOY.interface}/activate")
    assert (answer.status, answer.content_type, answer.body) == (200, "application/json", b'"ok"'), answer
    ws.wait_for(message_is("DeviceOffline", address=device.address), 2, mark, what="DeviceOffline of the device")
    _, _, changed = ws.wait_for(message_is("InterfaceChanged"), 2, mark, what="InterfaceChanged")
    assert (changed["payload"]["name"], changed["payload"]["ip"]) == (DECOY.interface, DECOY.host_address), changed

    # Discovery and MONITORING now work on decoy0 only. (An upsert already under way when the
    # switch cleared the registry may still publish its event; the registry must stay clear.)
    wait_registered(lab, decoy.address, 15, lambda r: r["online"], "broadcasting on decoy0")
    settled = ws.mark()
    stays_false(lambda: device.address in devices(lab), 2.0, "a device of the old interface came back")
    assert not [m for m in ws.since(settled) if message_is("DeviceOnline", address=device.address)(m)]
    assert lab.rest.get_json("/api/state")["active_interface"] == DECOY.interface

    decoy.controls()
    ws.command("set_led", address=decoy.address, led=30)
    received = collect_controls(decoy, 1)
    assert [(p.source, p.data.hex()) for p in received] == [(DECOY.host_address, packets("02 05 1e 00 00")[0])]

    # And back over the WebSocket.
    mark = ws.mark()
    ws.command("set_interface", name=SELECTED.interface)
    ws.wait_for(message_is("DeviceOffline", address=decoy.address), 2, mark, what="DeviceOffline of the decoy")
    wait_registered(lab, device.address, 15, lambda r: r["online"], "broadcasting on lan0 again")
    stays_false(lambda: decoy.address in devices(lab), 2.0, "the decoy came back")
