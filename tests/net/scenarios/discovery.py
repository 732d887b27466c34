"""Devices enter by DNS-SD on the selected interface only, and leave when their service does."""

import time

from netlab.clients import message_is
from netlab.topology import DECOY, SELECTED
from netlab.wait import stays_false, wait_until

from . import scenario
from .common import devices, mentions, wait_registered

DEVICE_KEYS = ["address", "port", "instance_name", "device_name", "model", "product_id", "firmware_version",
               "last_seen", "online", "monitoring", "last_seq", "packets_lost", "channels"]


@scenario
def device_on_selected_lan_appears_decoy_never(lab):
    decoy = lab.add_decoy()
    decoy_traffic = lab.listen_to_group(DECOY)
    device = lab.add_device()
    device.stream(20)
    lab.start_program(SELECTED.interface)
    ws = lab.connect_ws()

    _, _, greeting = ws.wait_for(message_is("InterfaceChanged"), 5, what="InterfaceChanged in the greeting")
    assert greeting["payload"]["name"] == SELECTED.interface, greeting
    assert greeting["payload"]["ip"] == SELECTED.host_address, greeting

    # Over REST: the discovered device with its product and eight channel strips.
    record = wait_registered(lab, device.address)
    assert list(record) == DEVICE_KEYS, list(record)
    assert record["port"] == 1312
    assert record["instance_name"] == device.instance_name
    assert record["device_name"] == device.label
    assert record["model"] == "MK8"
    assert record["product_id"] == "VlMk8p"
    assert len(record["channels"]) == 8

    # Over the WebSocket: DeviceOnline with the same product, online once MONITORING arrives.
    _, _, online = ws.wait_for(
        lambda m: message_is("DeviceOnline", address=device.address)(m) and m["payload"]["online"], 5,
        what=f"DeviceOnline for {device.address} with online true")
    assert online["payload"]["product_id"] == "VlMk8p" and len(online["payload"]["channels"]) == 8, online

    # The decoy is on the wire beside the program: avahi resolves it on decoy0, and its MONITORING
    # reaches decoy0, where a second group member (the listener) makes it deliverable to any
    # socket of the namespace that is not bound to its device.
    assert any(s["name"] == decoy.label and s["interface"] == DECOY.interface
               for s in lab.avahi_browse("_veltran._udp")), "avahi does not see the decoy"
    seen_before = decoy_traffic.counts().get(decoy.address, 0)
    stays_false(lambda: decoy.address in devices(lab), 3.0, "the decoy device was registered")
    assert decoy_traffic.counts().get(decoy.address, 0) >= seen_before + 20, decoy_traffic.counts()

    for message in ws.since(0):
        assert not mentions(message, decoy.address, decoy.label), f"a WebSocket message names the decoy: {message}"
    for event in lab.program.log_events():
        assert not mentions(event, decoy.address, decoy.label), f"the program logged the decoy: {event}"
    assert list(devices(lab)) == [device.address]


@scenario
def withdrawn_service_goes_offline(lab):
    lab.add_decoy()
    device = lab.add_device()
    device.stream(20)
    lab.start_program(SELECTED.interface)
    ws = lab.connect_ws()
    wait_registered(lab, device.address)

    mark = ws.mark()
    device.withdraw()
    ws.wait_for(message_is("DeviceOffline", address=device.address), 5, mark,
                what=f"DeviceOffline for {device.address}")
    wait_until(lambda: device.address not in devices(lab), 2, "the device to leave the REST list")

    # It keeps streaming, but MONITORING alone never brings a device back.
    offline_at = ws.mark()
    time.sleep(1.5)
    assert device.address not in devices(lab)
    assert not [m for m in ws.since(offline_at) if message_is("DeviceOnline", address=device.address)(m)]
