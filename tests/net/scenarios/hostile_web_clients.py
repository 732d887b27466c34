"""The web service against clients that mean harm: connections that sit idle or trickle a request
in to hold descriptors, and pages of other sites that point their own name at this machine (DNS
rebinding)."""

import socket
import time

from netlab.slow_clients import SlowClients
from netlab.topology import SELECTED
from netlab.wait import wait_until

from . import scenario

WEB_PORT = 8080
LINE_INTERVAL = 5.0  # seconds between two header lines of one slow connection
# The program's deadlines: for the first byte of a request, and for a request to arrive whole
# from its first byte on.
IDLE_DEADLINE = 15.0
REQUEST_DEADLINE = 30.0
# How late a deadline may be acted on, on a machine busy with other work.
LATENESS = 15.0


def answered(lab, timeout):
    """Whether GET /api/state is answered 200 within `timeout` seconds."""
    try:
        return lab.rest.request("GET", "/api/state", timeout=timeout).status == 200
    except OSError:
        return False


def open_connections(lab, count, interval):
    clients = SlowClients(lab.topology.app, SELECTED.host_address, WEB_PORT, count, interval)
    lab.cleanup.push("close the slow connections", clients.close)
    assert clients.opened >= count - 10, f"only {clients.opened} of {count} connections were opened"
    return clients


@scenario
def slow_connections_leave_the_server_answering(lab):
    """With the usual soft limit of 1024 descriptors and room above it, the program raises its
    limit, and 1,100 connections that trickle their requests in do not keep normal requests from
    their answers."""
    lab.add_decoy()
    lab.start_program(descriptors=(1024, 4096))
    limits = lab.program.descriptor_limits()

    clients = open_connections(lab, 1100, LINE_INTERVAL)
    results = []
    for _ in range(6):
        results.append(answered(lab, 3.0))
        time.sleep(2.0)
    running = lab.program.running()
    print(f"  descriptor limits {limits}; during {clients.opened} slow connections {results.count(True)} of "
          f"{len(results)} requests answered; the program {'runs' if running else 'ended'}")
    assert running, f"the program ended: {lab.program.console_text()[-500:]}"
    assert limits == (4096, 4096), f"descriptor limits (soft, hard) {limits}"
    assert all(results), f"requests answered during the flood: {results}"


@scenario
def idle_and_slow_connections_are_closed_at_their_deadlines(lab):
    """A connection that sends nothing is closed once idle too long, one that trickles its request
    in once the request is overdue; normal requests are answered meanwhile, and a WebSocket
    session that stays quiet all that time is not cut."""
    lab.add_decoy()
    lab.start_program()
    ws = lab.connect_ws()

    slow = open_connections(lab, 200, LINE_INTERVAL)
    idle = open_connections(lab, 50, None)
    give_up = time.monotonic() + REQUEST_DEADLINE + LATENESS
    answers = []
    while time.monotonic() < give_up and len(slow.closed_by_server()) + len(idle.closed_by_server()) < 250:
        answers.append(answered(lab, 2.0))
        time.sleep(1.0)
    slow_closes = sorted(at - slow.started_at for at in slow.closed_by_server())
    idle_closes = sorted(at - idle.started_at for at in idle.closed_by_server())

    def span(closes):
        return f"{closes[0]:.1f} to {closes[-1]:.1f} s" if closes else "never"

    print(f"  closed by the server: {len(idle_closes)} of {idle.opened} idle connections ({span(idle_closes)}), "
          f"{len(slow_closes)} of {slow.opened} slow ones ({span(slow_closes)}); {answers.count(True)} of "
          f"{len(answers)} requests answered meanwhile")
    assert len(idle_closes) == idle.opened, "an idle connection was never closed"
    assert len(slow_closes) == slow.opened, "a slow connection was never closed"
    assert IDLE_DEADLINE <= idle_closes[0] and idle_closes[-1] <= IDLE_DEADLINE + LATENESS, idle_closes
    assert REQUEST_DEADLINE <= slow_closes[0], slow_closes
    assert all(answers), f"requests answered meanwhile: {answers}"
    assert not ws.closed, "the quiet WebSocket session was cut"
    ws.ping()


def status_of(request, timeout=5.0):
    """The status code of the program's answer to the raw request bytes."""
    with socket.create_connection((SELECTED.host_address, WEB_PORT), timeout=timeout) as connection:
        connection.sendall(request)
        received = b""
        while b"\r\n" not in received:
            chunk = connection.recv(4096)
            if not chunk:
                break
            received += chunk
    return int(received.split(b" ", 2)[1])


def request_bytes(path, host, origin, upgrade=False):
    lines = [f"GET {path} HTTP/1.1", f"Host: {host}"]
    if origin is not None:
        lines.append(f"Origin: {origin}")
    if upgrade:
        lines += ["Connection: Upgrade", "Upgrade: websocket", "Sec-WebSocket-Version: 13",
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="]
    else:
        lines.append("Connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


@scenario
def rebinding_host_names_are_refused(lab):
    """A page of another site under a name pointed at the program's address sends that name as
    Host and Origin: refused on REST and on /ws. The program's own names pass."""
    lab.add_decoy()
    lab.start_program()
    machine = socket.gethostname().split(".")[0]
    lan = SELECTED.host_address
    rows = [
        # (Host header's host, whether a page from it may reach the program)
        ("evil.example", False),
        ("localhost.evil.example", False),
        ("local.evil.example", False),
        (lan, True),
        ("localhost", True),
        ("app.localhost", True),
        ("vl-zaderivezu.local", True),
        ("Studio.LOCAL", True),
        (machine, True),
        (f"{machine.upper()}.lan", True),
    ]
    verdicts = {}
    for host, passes in rows:
        authority = f"{host}:{WEB_PORT}"
        origin = f"http://{authority}"
        rest = lab.app_thread.call(status_of, request_bytes("/api/state", authority, origin))
        ws = lab.app_thread.call(status_of, request_bytes("/ws", authority, origin, upgrade=True))
        verdicts[host] = (rest, ws)
    print("  (GET /api/state, GET /ws) by Host:", verdicts)
    for host, passes in rows:
        expected = (200, 101) if passes else (403, 403)
        assert verdicts[host] == expected, f"Host {host}: {verdicts[host]}, expected {expected}"

    # Without an Origin nothing is refused, as before: only a browser's request carries one.
    assert lab.app_thread.call(status_of, request_bytes("/api/state", f"evil.example:{WEB_PORT}", None)) == 200
    rejected = wait_until(lambda: lab.program.log_messages("Rejected cross-origin request"), 5, "the WARN events")
    assert {event["fields"]["origin"] for event in rejected} >= {f"http://evil.example:{WEB_PORT}"}, rejected
