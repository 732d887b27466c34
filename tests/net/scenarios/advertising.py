"""The program's web service is announced on the selected LAN only."""

import secrets

from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario
from .common import start

SERVICE = "vl-zaderivezu._http._tcp.local."


@scenario
def web_service_resolves_on_selected_lan_only(lab):
    device, decoy, _ = start(lab)
    lan_stack, decoy_stack = lab.simulators[1], lab.simulators[0]
    assert (lan_stack.namespace.address, decoy_stack.namespace.address) == (device.address, decoy.address)

    resolved = wait_until(lambda: (lambda r: r if r["found"] else None)(lan_stack.resolve("_http._tcp.local.", SERVICE)),
                          15, f"{SERVICE} to resolve from the device's LAN")
    assert resolved["addresses"] == [SELECTED.host_address], resolved
    assert resolved["port"] == 8080, resolved

    # A service that the same avahi-daemon publishes on every interface reaches the decoy's LAN,
    # so the decoy's mDNS stack would see the web service if it were announced there.
    probe = f"vlz-probe-{secrets.token_hex(3)}"
    lab.publish_in_app(probe, "_http._tcp", 9)
    seen = decoy_stack.browse("_http._tcp.local.", seconds=3.0)
    assert f"{probe}._http._tcp.local." in seen, f"the decoy's LAN does not see the probe: {seen}"
    assert SERVICE not in seen, f"the web service is announced on the decoy's LAN: {seen}"
    assert not decoy_stack.resolve("_http._tcp.local.", SERVICE, timeout=2.0)["found"]
