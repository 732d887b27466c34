"""The window with simulated devices: the program runs in the network lab of tests/net (namespaces,
avahi-daemon, four devices streaming MONITORING on the selected LAN and a decoy on the other), on
the X server named by DISPLAY, with the page probe. Checks that the window's page shows exactly
the four devices, keeps a screenshot, measures the time from the program's start to its first
frames and its resident memory, and closes the window. Needs root.

usage: devices_check.py <program> <probe module> <results file> <artifacts dir>
Appends one "PASS|FAIL desktop:<check>" line per check; the figures go to <artifacts dir>/figures.txt.
"""

import os
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(ROOT / "tests" / "net"))
sys.dont_write_bytecode = True

from netlab.lab import Lab, unwind_on_signals  # noqa: E402
from netlab.processes import OwnedProcess, descendants  # noqa: E402
from netlab.program import ProgramHome  # noqa: E402
from netlab.topology import SELECTED  # noqa: E402
from probe import Probe  # noqa: E402

DEVICES = 4
RATE = 20  # MONITORING datagrams per second and device


def record(results, verdict, name, why=""):
    with open(results, "a") as out:
        out.write(f"{verdict} desktop:{name}\n")
    print(f"{verdict} desktop:{name}{f' ({why})' if why else ''}", flush=True)


def memory_kib(pid, field, source="status"):
    """A field of /proc/<pid>/status (VmRSS, RssAnon, RssFile) or smaps_rollup (Pss), in KiB."""
    try:
        for line in Path(f"/proc/{pid}/{source}").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def window_ids(title):
    listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return [line.split()[0] for line in listing.splitlines() if f'"{title}":' in line]


def start_program(lab, program, probe_module, probe_dir):
    home = ProgramHome(lab.workdir / "desktop")
    home.write_config(SELECTED.interface)
    env = {
        "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
        "LANG": "C.UTF-8",
        "DISPLAY": os.environ["DISPLAY"],
        "HOME": str(home.home),
        "XDG_DATA_HOME": str(home.data),
        "XDG_CONFIG_HOME": str(home.config),
        "XDG_CACHE_HOME": str(home.cache),
        "XDG_RUNTIME_DIR": str(home.runtime),
        "XDG_DATA_DIRS": str(home.system_data),
        "XDG_CONFIG_DIRS": str(home.system_config),
        "DBUS_SYSTEM_BUS_ADDRESS": lab.bus.address,
        "DBUS_SESSION_BUS_ADDRESS": f"unix:path={home.runtime}/no-session-bus",
        "NO_AT_BRIDGE": "1",
        "NO_COLOR": "1",
        "GTK_MODULES": str(Path(probe_module).resolve()),
        "VLZ_PROBE_DIR": str(probe_dir),
        "VLZ_PROBE_RECORDER": str(HERE / "probe_recorder.js"),
    }
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    # `ip netns exec` becomes the program: the process started here is the program itself.
    started = time.time()
    process = OwnedProcess("vl-zaderivezu", ["ip", "netns", "exec", lab.topology.app, str(Path(program).resolve())],
                           env=env, log_path=lab.workdir / "desktop-console.log")
    lab.cleanup.push("stop the desktop program", process.stop)
    return process, started


def main():
    program, probe_module, results, artifacts = sys.argv[1:5]
    artifacts = Path(artifacts)
    unwind_on_signals()
    with Lab() as lab:
        lab.add_decoy(RATE)
        devices = []
        for _ in range(DEVICES):
            device = lab.add_device()
            device.stream(RATE)
            devices.append(device)
        addresses = sorted(device.address for device in devices)

        probe_dir = lab.workdir / "probe"
        probe_dir.mkdir()
        process, started = start_program(lab, program, probe_module, probe_dir)
        probe = Probe(probe_dir)

        def shown_addresses():
            return sorted(probe.call("""
                return Array.from(document.querySelectorAll('.device-row:not(.overview-row)'), (row) => row.textContent)""") or [])

        try:
            probe.wait_for(f"return document.querySelectorAll('.device-row:not(.overview-row)').length >= {DEVICES}", timeout=90,
                           what=f"{DEVICES} devices in the window")
            time.sleep(1.0)
            rows = shown_addresses()
            shown = sorted(a for a in addresses if any(a in row for row in rows))
            assert len(rows) == DEVICES and shown == addresses, (rows, addresses)
            record(results, "PASS", "devices: the window shows the four simulated devices, not the decoy")
        except (AssertionError, TimeoutError) as error:
            record(results, "FAIL", "devices: the window shows the four simulated devices, not the decoy", error)
            print(process.log_text()[-3000:])

        frames = probe.call("return window.__vlzProbe")
        first_frame_ms = (frames["firstFrameAt"] - started * 1000) if frames.get("firstFrameAt") else None
        app_frame_ms = (frames["appFrameAt"] - started * 1000) if frames.get("appFrameAt") else None

        # The help guide opens on a first start; the screenshot shows the devices behind it closed.
        probe.call("localStorage.setItem('vl.help.seen', '1'); setTimeout(() => location.reload(), 50); return true;")
        time.sleep(0.5)
        probe.wait_for(f"return document.querySelectorAll('.device-row:not(.overview-row)').length >= {DEVICES}", timeout=30,
                       what="the devices after a reload")
        time.sleep(5.0)  # the devices stream while the window is open
        own = {field: memory_kib(process.pid, field) for field in ("VmRSS", "RssAnon", "RssFile")}
        own["Pss"] = memory_kib(process.pid, "Pss", "smaps_rollup")
        helpers_kib = sum(memory_kib(pid, "VmRSS") for pid in descendants(process.pid))
        screenshot = artifacts / "window-devices.png"
        subprocess.run(["import", "-window", "root", str(screenshot)], check=False)
        record(results, "PASS" if screenshot.exists() and screenshot.stat().st_size > 0 else "FAIL",
               "devices: screenshot saved")

        figures = (f"program: {sys.argv[1]}\n"
                   f"first frame of the page after process start: {first_frame_ms:.0f} ms\n"
                   f"first frame with the application rendered: {app_frame_ms:.0f} ms\n"
                   f"resident memory of the program's own process, {DEVICES} devices streaming at {RATE}/s: "
                   f"{own['VmRSS'] / 1024:.1f} MiB (anonymous {own['RssAnon'] / 1024:.1f} MiB, "
                   f"file-backed {own['RssFile'] / 1024:.1f} MiB, proportional {own['Pss'] / 1024:.1f} MiB)\n"
                   f"resident memory of WebKit's helper processes: {helpers_kib / 1024:.1f} MiB\n")
        (artifacts / "figures.txt").write_text(figures)
        print(figures, end="")

        windows = window_ids("VL Zaderivezu")
        if len(windows) == 1:
            subprocess.run(["/usr/bin/python3", str(HERE / "close_window.py"), windows[0]], check=False)
        deadline = time.monotonic() + 20
        while process.running() and time.monotonic() < deadline:
            time.sleep(0.1)
        status = process.popen.poll()
        record(results, "PASS" if status == 0 else "FAIL",
               "devices: closing the window ends the process with the loop's exit code 0", f"status {status}")
        if status != 0:
            print(process.log_text()[-3000:])


if __name__ == "__main__":
    main()
