"""The selected interface's link goes down and comes up again under the program, its address kept:
the interface's record follows the link within a second, over REST and as an InterfaceList on the
WebSocket, and the devices on it go and come back. The clients talk to the program over loopback,
since lan0's own address cannot be reached while lan0 is down."""

import time

from netlab.clients import Rest, WsClient
from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario
from .common import start

FOLLOWS_WITHIN = 1.0  # seconds from the link's change to the program's word on it


def selected_record(records):
    return next(record for record in records if record["name"] == SELECTED.interface)


def lan0_listed(up):
    def matches(message):
        return message.get("type") == "InterfaceList" and selected_record(message["payload"])["is_up"] is up
    return matches


def follow(lab, local, ws, up):
    """Takes lan0's link down or up; returns how long REST and the WebSocket took to say so."""
    mark = ws.mark()
    changed = time.monotonic()  # before the command: the link may change before it returns
    lab.topology.set_link(SELECTED, up)
    wait_until(lambda: selected_record(local.get_json("/api/state")["interfaces"])["is_up"] is up, 5,
               f"lan0 is_up {up} over REST", interval=0.02)
    rest_after = time.monotonic() - changed
    _, arrived, _ = ws.wait_for(lan0_listed(up), 5, mark, what=f"an InterfaceList with lan0 is_up {up}")
    return rest_after, arrived - changed


@scenario
def interface_link_down_and_up_is_followed_within_a_second(lab):
    device, _, _ = start(lab, rate=20)
    local = Rest(lab.app_thread, "127.0.0.1")
    ws = WsClient(lab.topology.app, "ws://127.0.0.1:8080/ws")
    lab.cleanup.push("close the loopback WebSocket client", ws.close)
    assert selected_record(local.get_json("/api/state")["interfaces"])["is_up"] is True

    rest_down, ws_down = follow(lab, local, ws, False)
    wait_until(lambda: device.address not in {r["address"] for r in local.get_json("/api/devices")}, 10,
               "the device gone with lan0's link")
    state = local.get_json("/api/state")
    assert state["active_interface"] == SELECTED.interface, state

    rest_up, ws_up = follow(lab, local, ws, True)
    wait_until(lambda: device.address in {r["address"] for r in local.get_json("/api/devices")}, 15,
               "the device back on lan0")
    print(f"  lan0 down: is_up false over REST after {rest_down:.3f} s, on the WebSocket after {ws_down:.3f} s; "
          f"up again: {rest_up:.3f} s and {ws_up:.3f} s")
    for what, took in (("REST down", rest_down), ("WebSocket down", ws_down), ("REST up", rest_up),
                       ("WebSocket up", ws_up)):
        assert took <= FOLLOWS_WITHIN, f"{what}: {took:.3f} s"
