"""What a simulated device puts on the wire and takes from it: the MONITORING datagram built from
field values, and a CONTROL packet applied to those values the way a device applies it. Functions
over plain dicts, pure but for the random meter readings; safe anywhere."""

import copy
import random
import struct

CHANNELS = 8
GROUP = "239.42.13.12"
PORT = 1312

# Big-endian: command, seq, incfg[8], insta, pr[8], pdb[8], mp[8], mh[8], pot[8] as (min, max),
# mref[3], fs, wch, led, firmware[3], err: 115 bytes; an optional pot-lock byte follows.
_LAYOUT = struct.Struct(">BH8HH8H8h8h8h16b3hBBB3BH")
assert _LAYOUT.size == 115

NO_VALUE = -32768


def default_fields():
    """A powered eight-channel device at 0 dB gain, every channel its own link master, no meter
    readings, firmware 1.8.0, meters at -18/-6 dB over a 48 dB range."""
    return {
        "incfg": [0x0001 | (i << 8) for i in range(CHANNELS)],
        "insta": 0,
        "pr": [0] * CHANNELS,
        "pdb": [0] * CHANNELS,
        "mp": [NO_VALUE] * CHANNELS,
        "mh": [NO_VALUE] * CHANNELS,
        "pot": [[0, 60] for _ in range(CHANNELS)],
        "mref": [-4608, -1536, 12288],
        "fs": 0,
        "wch": 0,
        "led": 50,
        "firmware": [1, 8, 0],
        "err": 0,
        "pot_lock": 0,  # None sends the 115-byte datagram without the pot-lock byte
    }


def merge_fields(fields, changes):
    """A copy of `fields` with `changes` applied. A list field takes a whole list, or a dict from
    index (as text or number) to the new element."""
    merged = copy.deepcopy(fields)
    for key, value in changes.items():
        if key not in merged:
            raise KeyError(f"no MONITORING field {key!r}")
        if isinstance(value, dict):
            for index, element in value.items():
                merged[key][int(index)] = element
        else:
            merged[key] = copy.deepcopy(value)
    return merged


def random_meters():
    """Field changes that give every channel a new peak and hold reading between -60 and 0 dB, in
    the device's 1/256 dB steps, as a device playing audio reports them."""
    peaks = [random.randint(-60 * 256, 0) for _ in range(CHANNELS)]
    return {"mp": peaks, "mh": [min(0, peak + random.randint(0, 6 * 256)) for peak in peaks]}


def monitoring_datagram(seq, fields):
    pot = [limit for pair in fields["pot"] for limit in pair]
    body = _LAYOUT.pack(0x03, seq & 0xFFFF, *fields["incfg"], fields["insta"], *fields["pr"], *fields["pdb"],
                        *fields["mp"], *fields["mh"], *pot, *fields["mref"], fields["fs"], fields["wch"],
                        fields["led"], *fields["firmware"], fields["err"])
    if fields["pot_lock"] is None:
        return body
    return body + bytes([fields["pot_lock"]])


def _signed16(high, low):
    return struct.unpack(">h", bytes([high, low]))[0]


def _signed8(byte):
    return byte - 256 if byte > 127 else byte


def apply_control(fields, packet):
    """The fields after a device took in one CONTROL packet; unchanged for anything that is not a
    well-formed CONTROL packet it understands."""
    if len(packet) != 5 or packet[0] != 0x02:
        return fields
    code, a, b, c = packet[1], packet[2], packet[3], packet[4]
    channel_change = {
        0x01: ("incfg", (b << 8) | c),
        0x02: ("pdb", _signed16(b, c)),
        0x03: ("pot", [min(_signed8(b), _signed8(c)), max(_signed8(b), _signed8(c))]),
    }
    if code in channel_change:
        if a >= CHANNELS:
            return fields
        key, value = channel_change[code]
        return merge_fields(fields, {key: {a: value}})
    if code == 0x04:
        return merge_fields(fields, {"fs": a})
    if code == 0x05:
        return merge_fields(fields, {"led": a})
    if code == 0x06:
        return merge_fields(fields, {"pot_lock": a})
    if code == 0x07 and a <= 2:
        return merge_fields(fields, {"mref": {a: _signed16(b, c)}})
    return fields
