"""A MONITORING datagram with chosen values becomes the device record that the protocol derives,
and a repeated or older sequence number changes nothing."""

import time

from netlab.clients import message_is

from . import scenario
from .common import devices, start, wait_first_rebuild_done, wait_monitored

MONITORING_KEYS = ["incfg", "insta", "pr", "pdb", "mp", "mh", "pot", "mref", "fs", "wch", "led", "firmware", "err",
                   "pot_lock"]
CHANNEL_KEYS = ["power", "phantom", "pad", "phase", "lfcut", "bypass", "link_id", "link_offset_pdb", "pdb",
                "pot_min_pdb", "pot_max_pdb", "meter_peak", "meter_hold", "overload"]

# Every channel is its own link master (link 18 on channel 3 names no channel), so no link-group
# propagation rewrites a gain behind the datagram's back.
FIELDS = {
    "incfg": {3: 0x1234, 7: 0x07FF},
    "insta": 0x8421,
    "pr": {7: 65535},
    "pdb": {0: 257, 1: -1, 2: -32768, 5: 2560},
    "mp": {2: -128, 4: 5120},
    "mh": {0: -4608, 5: 1234},
    "pot": {0: [-12, 60], 2: [-128, 127]},
    "mref": [-9216, -1536, 23040],
    "fs": 2,
    "wch": 9,
    "led": 77,
    "firmware": [2, 7, 13],
    "err": 0xBEEF,
    "pot_lock": 1,
}


def channel(power=True, phantom=False, pad=False, phase=False, lfcut=0, bypass=False, link_id=0, pdb=0,
            pot=(0, 15360), meter_peak=None, meter_hold=None, overload=False):
    return {"power": power, "phantom": phantom, "pad": pad, "phase": phase, "lfcut": lfcut, "bypass": bypass,
            "link_id": link_id, "link_offset_pdb": 0, "pdb": pdb, "pot_min_pdb": pot[0], "pot_max_pdb": pot[1],
            "meter_peak": meter_peak, "meter_hold": meter_hold, "overload": overload}


# Gains lose bit 0; meters become dB or null; ranges are whole dB times 256.
EXPECTED_CHANNELS = [
    channel(link_id=0, pdb=256, pot=(-3072, 15360), meter_hold=-18.0, overload=True),
    channel(link_id=1, pdb=-2),
    channel(link_id=2, pdb=-32768, pot=(-32768, 32512), meter_peak=-0.5),
    channel(power=False, pad=True, lfcut=3, link_id=18),
    channel(link_id=4, meter_peak=20.0),
    channel(link_id=5, pdb=2560, meter_hold=4.8203125),
    channel(link_id=6, overload=True),
    channel(phantom=True, pad=True, phase=True, lfcut=7, bypass=True, link_id=7),
]


@scenario
def full_datagram_gives_derived_record_and_repeated_sequence_changes_nothing(lab):
    device, _, ws = start(lab, apply_control=False)
    wait_first_rebuild_done(lab)
    device.set(**FIELDS)
    device.send(seq=500)
    record = wait_monitored(lab, device.address, seq=500)

    assert record["online"] is True
    assert record["firmware_version"] == "2.7.13"
    assert record["packets_lost"] == 0
    monitoring = record["monitoring"]
    assert list(monitoring) == MONITORING_KEYS, list(monitoring)
    assert monitoring["pdb"] == [257, -1, -32768, 0, 0, 2560, 0, 0], monitoring["pdb"]
    assert monitoring["mp"][2] == -128 and monitoring["mh"][0] == -4608 and monitoring["mp"][0] == -32768
    assert monitoring["pot"][0] == {"min_db": -12, "max_db": 60} and monitoring["pot"][2] == {"min_db": -128,
                                                                                              "max_db": 127}
    assert monitoring["incfg"][3] == {"power": False, "phantom": False, "pad": True, "phase": False, "lfcut": 3,
                                      "bypass": False, "link_id": 18}, monitoring["incfg"][3]
    assert monitoring["insta"] == {"overload": [True, False, False, False, False, False, True, False],
                                   "adc_select": [False, True, False, False, False, False, False, True]}
    assert monitoring["pr"][7] == 65535
    assert monitoring["mref"] == [-9216, -1536, 23040]
    assert (monitoring["fs"], monitoring["wch"], monitoring["led"]) == (2, 9, 77)
    assert monitoring["firmware"] == {"major": 2, "minor": 7, "patch": 13}
    assert monitoring["err"] == 0xBEEF and monitoring["pot_lock"] is True
    for index, (actual, expected) in enumerate(zip(record["channels"], EXPECTED_CHANNELS)):
        assert list(actual) == CHANNEL_KEYS, list(actual)
        assert actual == expected, f"channel {index}: {actual} != {expected}"

    # The registry is written before its event goes out: the datagram's own DeviceOnline first.
    ws.wait_for(lambda m: message_is("DeviceOnline", address=device.address)(m) and m["payload"]["last_seq"] == 500,
                2, what="DeviceOnline of datagram 500")

    # The same number again, and an older one, with other values: dropped before the registry.
    mark = ws.mark()
    device.set(pdb={0: 1024}, led=99)
    device.send(seq=500)
    device.send(seq=499)
    time.sleep(0.5)
    unchanged = devices(lab)[device.address]
    assert unchanged["last_seq"] == 500 and unchanged["monitoring"]["led"] == 77, unchanged["monitoring"]
    assert unchanged["channels"][0]["pdb"] == 256
    assert not [m for m in ws.since(mark)
                if message_is("DeviceOnline", address=device.address)(m) and m["payload"]["online"]]

    # The next number is taken, so the pipe was open all along.
    device.send(seq=501)
    taken = wait_monitored(lab, device.address, seq=501)
    assert taken["monitoring"]["led"] == 99 and taken["channels"][0]["pdb"] == 1024
