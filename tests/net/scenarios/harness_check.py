"""The lab itself, without the program: if this fails, the other scenarios' failures say nothing
about the program."""

import socket
import threading
import time

from netlab.device_wire import GROUP, PORT
from netlab.topology import DECOY, SELECTED
from netlab.wait import wait_until

from . import scenario


def _connects(port):
    with socket.create_connection(("127.0.0.1", port), timeout=1.0):
        return True


def _listen_late(lab, port, after):
    """A listener on the app namespace's loopback from `after` seconds on, closed with the lab."""
    made = []

    def listen():
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", port))
        listener.listen()
        made.append(listener)

    timer = threading.Timer(after, lambda: lab.app_thread.call(listen))
    timer.start()

    def stop():
        timer.cancel()
        timer.join()
        for listener in made:
            listener.close()

    lab.cleanup.push("stop the late listener", stop)


def _send_control_from_app(address, packet):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    with sock:
        sock.bind((SELECTED.host_address, 0))
        sock.sendto(packet, (address, PORT))


@scenario
def harness_self_check(lab):
    device = lab.add_device()
    decoy = lab.add_decoy()
    lan_listener = lab.listen_to_group(SELECTED)
    decoy_listener = lab.listen_to_group(DECOY)
    device.stream(50)

    # avahi-daemon in the app namespace resolves each device on its own interface only.
    expected = {(device.label, "lan0", device.address), (decoy.label, "decoy0", decoy.address)}

    def resolved_by_avahi():
        seen = {(s["name"], s["interface"], s["address"]) for s in lab.avahi_browse("_veltran._udp")}
        return seen if seen >= expected else None

    seen = wait_until(resolved_by_avahi, 15, "avahi to resolve both devices")
    assert (device.label, "decoy0", device.address) not in seen, seen
    assert (decoy.label, "lan0", decoy.address) not in seen, seen

    # MONITORING reaches each interface of the app namespace from its own LAN only.
    wait_until(lambda: lan_listener.counts().get(device.address, 0) >= 20, 5, f"{GROUP} datagrams on lan0")
    wait_until(lambda: decoy_listener.counts().get(decoy.address, 0) >= 5, 5, f"{GROUP} datagrams on decoy0")
    assert set(lan_listener.counts()) == {device.address}, lan_listener.counts()
    assert set(decoy_listener.counts()) == {decoy.address}, decoy_listener.counts()

    # A CONTROL datagram from the selected interface's address reaches the device's recorder.
    device.controls()
    lab.app_thread.call(_send_control_from_app, device.address, bytes.fromhex("0204010000"))
    packets = wait_until(lambda: device.controls(clear=False), 2, "the CONTROL datagram at the device")
    assert [(p.source, p.data.hex()) for p in packets] == [(SELECTED.host_address, "0204010000")], packets

    # The devices resolve each other's names only on their own LAN.
    found = lab.simulators[0].resolve("_veltran._udp.local.", device.instance_name)
    assert found["found"] and found["addresses"] == [device.address] and found["port"] == PORT, found
    assert not lab.simulators[1].resolve("_veltran._udp.local.", device.instance_name, timeout=1.0)["found"]

    # A restarted avahi-daemon finds the devices again.
    lab.avahi.stop()
    started = time.monotonic()
    lab.avahi.start()
    wait_until(lambda: any(s["name"] == device.label for s in lab.avahi_browse("_veltran._udp")), 15,
               "avahi to resolve the device after its restart")
    assert time.monotonic() - started < 15

    # A wait whose condition finds nothing listening yet waits for the listener.
    _listen_late(lab, 8090, 0.5)
    wait_until(lambda: lab.app_thread.call(_connects, 8090), 5, "a listener that comes late")
