"""What the LAN can add to the program's logs. Hostile WebSocket frames, floods of client commands
of every outcome (valid, refused, out of range), pings and fragments from the strict client,
REST requests and MONITORING datagrams from an address that no device is registered under each add
at most a small bound of bytes to the JSON log and to the console, however many come, and the log
file stays a file of whole JSON lines. The program runs with its built-in log filter, as users run
it."""

import json
import time

from netlab.clients import message_is
from netlab.topology import SELECTED
from netlab.wait import wait_until
from netlab.ws_flood import WsFloods

from . import scenario

HOSTILE_FRAME = "{" + "a" * 65_000 + "}"  # 65,002 bytes: the largest text a client may send, not JSON
CONNECTED = b'"message":"WebSocket: client connected"'


def log_files(program):
    return sorted((program.home.program_dir / "logs").glob("vl-zaderivezu.*.log"))


def connections_logged(program):
    return sum(path.read_bytes().count(CONNECTED) for path in log_files(program))


def settle(lab):
    """Opens a WebSocket client and waits until its connection is in the log file: every line queued
    before it has been written then, and the console, written first, has it too. Returns the bytes
    of the JSON log and of the console."""
    before = connections_logged(lab.program)
    lab.connect_ws()
    wait_until(lambda: connections_logged(lab.program) > before, 15, "the new connection's line in the log file")
    return (sum(path.stat().st_size for path in log_files(lab.program)), lab.program.console_log.stat().st_size)


def hostile_frames(lab, count=200):
    ws = lab.connect_ws()
    for _ in range(count):
        ws.send_text(HOSTILE_FRAME)
    # One client's frames are handled in order: the answer to this one comes after all of them.
    mark = ws.mark()
    ws.send_text('{"action":"refresh_devices"}')
    ws.wait_for(message_is("DeviceList"), 60, start=mark, what="the answer after the hostile frames")
    return count


def rest_requests(path, count=800):
    def flood(lab):
        for _ in range(count):
            status = lab.rest.request("GET", path).status
            assert status == 200, f"GET {path} answered {status}"
        return count
    return flood


def unknown_datagrams(lab, rate=2000, seconds=2.0):
    stranger = lab.add_device(announce=False)
    listener = lab.listen_to_group(SELECTED)
    stranger.stream(rate)
    time.sleep(seconds)
    stranger.stream(0)
    time.sleep(0.5)  # what is still in the program's socket is handled before the next connection
    count = listener.counts().get(stranger.address, 0)
    assert count > rate * seconds / 4, f"only {count} datagrams of {stranger.address} reached the program's LAN"
    return count


def ws_flood(kind, text=None, rate=10_000, seconds=0.3):
    """Frames from the strict client at `rate`, as fast as a client on the LAN sends them."""
    def flood(lab):
        return WsFloods(lab).run(kind, rate, seconds, text=text)["frames"]
    return flood


def command(action, **payload):
    return json.dumps({"action": action, "payload": payload})


def command_floods(device):
    """Commands of every outcome, `device` being a live one."""
    return [
        ("send_command", ws_flood("text", command("send_command", address=device, data="x" * 300)), 40),
        ("set_fs of a live device", ws_flood("text", command("set_fs", address=device, fs=1)), 40),
        ("set_fs out of range", ws_flood("text", command("set_fs", address=device, fs=3)), 40),
        ("set_channel of a device not there",
         ws_flood("text", command("set_channel", address="10.231.1.250", channel=0, state={})), 40),
        ("set_channel_name out of bounds",
         ws_flood("text", command("set_channel_name", device_name="d", channel=64, name="x")), 40),
        ("ping", ws_flood("ping"), 40),
        ("one-byte fragments", ws_flood("fragments", command("set_fs", address=device, fs=7)), 40),
    ]


# (what comes in, how it is sent, the most bytes one of them may add to each of the two logs)
FLOODS = [
    ("hostile WebSocket frame", hostile_frames, 1024),
    ("GET /api/devices", rest_requests("/api/devices"), 40),
    ("GET /api/state", rest_requests("/api/state"), 40),
    ("datagram from an unknown source", unknown_datagrams, 40),
]


def every_line_is_json(program):
    for path in log_files(program):
        data = path.read_bytes()
        assert data.endswith(b"\n"), f"{path.name} ends inside a line"
        for number, line in enumerate(data.split(b"\n")[:-1], 1):
            try:
                json.loads(line)
            except ValueError as error:
                raise AssertionError(f"{path.name} line {number} is not JSON ({error}): {line[:200]!r}") from None


@scenario
def log_bytes_per_hostile_input_stay_bounded(lab):
    lab.add_decoy()
    device = lab.add_device()
    device.stream(10)
    lab.start_program(SELECTED.interface, log_filter=None)
    wait_until(lambda: any(d["address"] == device.address and d["monitoring"]
                           for d in lab.rest.get_json("/api/devices")), 15, "the device registered and heard")
    failures = []
    for what, flood, most in FLOODS + command_floods(device.address):
        json_before, console_before = settle(lab)
        count = flood(lab)
        json_after, console_after = settle(lab)
        per_item = ((json_after - json_before) / count, (console_after - console_before) / count)
        print(f"  {what}: {count} sent, {per_item[0]:.1f} bytes of JSON log and {per_item[1]:.1f} of console "
              f"each (at most {most})", flush=True)
        if max(per_item) > most:
            failures.append(what)
    every_line_is_json(lab.program)
    assert not failures, f"too many log bytes per {', per '.join(failures)}"
