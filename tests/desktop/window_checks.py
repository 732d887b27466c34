"""Checks of the application inside the program's window, through the page probe (page_probe.cpp):
what the page shows and under which policy, the command bridge and its five commands, and where
the page may go. Appends one "PASS|FAIL desktop:<check>" line per check to the results file.

usage: window_checks.py <probe dir> <results file> <program pid> <front-end dist> <opened-urls file>
"""

import base64
import hashlib
import json
import os
import re
import subprocess
import sys
import time
from pathlib import Path

from probe import PageError, Probe


class Checks:
    def __init__(self, results):
        self.results = results

    def run(self, name, check):
        """Records PASS when `check` returns without an assertion or a page error."""
        try:
            check()
            verdict, why = "PASS", ""
        except (AssertionError, PageError, TimeoutError, subprocess.SubprocessError, OSError) as error:
            verdict, why = "FAIL", f" ({type(error).__name__}: {error})"
        with open(self.results, "a") as out:
            out.write(f"{verdict} desktop:{name}\n")
        print(f"{verdict} desktop:{name}{why}", flush=True)


def csp_digest(data):
    return "'sha256-" + base64.b64encode(hashlib.sha256(data).digest()).decode() + "'"


def inline_scripts(html):
    """The texts of the page's attribute-less script elements, the only inline form its pages use."""
    return [text for text in re.findall(r"<script>(.*?)</script>", html, re.S) if text]


def rest_get(pid, path):
    """GET on the program's web server, from inside its network namespace."""
    enter = ["nsenter", "--target", str(pid), "--net"]
    if os.getuid() != 0:
        enter += ["--user", "--preserve-credentials"]
    code = f"import urllib.request; print(urllib.request.urlopen('http://127.0.0.1:8080{path}', timeout=5).read().decode())"
    done = subprocess.run(enter + ["/usr/bin/python3", "-c", code], capture_output=True, text=True, timeout=20)
    assert done.returncode == 0, done.stderr.strip()
    return json.loads(done.stdout)


def main():
    probe_dir, results, pid, dist, opened_urls = sys.argv[1:6]
    dist = Path(dist)
    probe = Probe(probe_dir)
    checks = Checks(results)
    page_origin = "vlz://vlz.localhost"

    def app_loaded():
        probe.wait_for("return document.getElementById('root')?.childElementCount > 0", what="the application")
        assert probe.call("return location.href") == page_origin + "/index.html"

    checks.run("page: the application loads from the page scheme", app_loaded)

    def bridge_object():
        shape = probe.call("""
            const ipc = window.__VLZ_IPC__;
            let replaced = false;
            try { window.__VLZ_IPC__ = {}; replaced = window.__VLZ_IPC__ !== ipc; } catch (e) {}
            return [typeof ipc.invoke, Object.isFrozen(ipc), replaced];""")
        assert shape == ["function", True, False], shape

    checks.run("page: the command bridge is one fixed object", bridge_object)

    def theme_script_runs():
        probe.call("localStorage.setItem('VL_THEME', 'dark'); setTimeout(() => location.reload(), 50); return true;")
        time.sleep(0.5)
        probe.wait_for("return window.__vlzProbe?.darkBeforeBody !== null && document.readyState === 'complete'",
                       what="the reloaded page")
        recorded = probe.call("return window.__vlzProbe")
        assert recorded["darkBeforeBody"] is True, recorded
        assert recorded["violations"] == [], recorded["violations"]
        probe.call("localStorage.removeItem('VL_THEME'); return true;")

    checks.run("page: the inline theme script runs under the policy", theme_script_runs)

    def injected_script_refused():
        outcome = probe.call("""
            const script = document.createElement('script');
            script.textContent = 'window.__injectedRan = true;';
            document.head.appendChild(script);
            await new Promise((resolve) => setTimeout(resolve, 200));
            return [window.__injectedRan === true, window.__vlzProbe.violations.map((v) => v.directive)];""")
        assert outcome[0] is False, "the injected script ran"
        assert any(d.startswith("script-src") for d in outcome[1]), outcome

    checks.run("page: an injected inline script is refused", injected_script_refused)

    js_digests = [csp_digest(path.read_bytes()) for path in dist.rglob("*.js")]

    def fetch(path):
        return probe.call(f"""
            const response = await fetch({json.dumps(path)});
            const body = new Uint8Array(await response.arrayBuffer());
            return [response.status, response.headers.get('content-type'),
                    response.headers.get('content-security-policy'), Array.from(body)];""")

    def page_policies():
        for path, page in (("/", "index.html"), ("/update-procedure/manual_update", "update-procedure/manual_update.html"),
                           ("/help.html", "help.html"), ("/missing.js", "index.html")):
            status, content_type, policy, body = fetch(path)
            html = (dist / page).read_bytes()
            assert status == 200 and content_type == "text/html", (path, status, content_type)
            assert bytes(body) == html, f"{path} is not {page}"
            script_src = next(d for d in policy.split("; ") if d.startswith("script-src "))
            expected = ["'self'"] + js_digests + [csp_digest(t.encode()) for t in inline_scripts(html.decode())]
            assert sorted(script_src.split()[1:]) == sorted(expected), (path, script_src)
            assert "; style-src 'self' 'unsafe-inline'; " in policy, policy

    checks.run("page: HTML pages carry the policy with their script digests", page_policies)

    def other_files():
        status, content_type, policy, body = fetch("/favicon-32.png")
        assert (status, content_type, policy) == (200, "image/png", None), (status, content_type, policy)
        assert bytes(body) == (dist / "favicon-32.png").read_bytes()
        script = next(p for p in (dist / "assets").glob("index-*.js"))
        status, content_type, policy, _ = fetch("/assets/" + script.name)
        assert (status, content_type, policy) == (200, "text/javascript", None), (status, content_type, policy)

    checks.run("page: other files come with their type and without a policy", other_files)

    def get_state():
        ok, state = probe.invoke("cmd_get_state", {})
        assert ok, state
        assert list(state) == ["devices", "interfaces", "active_interface"], list(state)
        assert state == rest_get(pid, "/api/state"), state

    checks.run("ipc: cmd_get_state returns the state", get_state)

    def lists():
        assert probe.invoke("cmd_get_devices") == [True, rest_get(pid, "/api/devices")]
        assert probe.invoke("cmd_list_interfaces", {"ignored": 1}) == [True, rest_get(pid, "/api/interfaces")]

    checks.run("ipc: cmd_get_devices and cmd_list_interfaces", lists)

    def refusals():
        cases = [
            ("cmd_set_interface", {"ifaceName": "nope0"}, "Interface 'nope0' not found"),
            ("cmd_set_interface", {"ifaceName": ""}, "Interface '' not found"),
            ("cmd_set_interface", {}, "invalid args `ifaceName` for command `cmd_set_interface`: "
                                      "command cmd_set_interface missing required key ifaceName"),
            ("cmd_set_interface", {"ifaceName": None},
             "invalid args `ifaceName` for command `cmd_set_interface`: expected a string"),
            ("CMD_GET_STATE", {}, "command CMD_GET_STATE not found"),
            ("cmd_get_state ", {}, "command cmd_get_state  not found"),
            ("plugin:opener|open_url", {"url": "https://example.com/"}, "command plugin:opener|open_url not found"),
            ("cmd_open_external", {"url": 5}, "invalid args `url` for command `cmd_open_external`: expected a string"),
        ] + [("cmd_open_external", {"url": url}, "refusing to open non-http(s) URL: " + url)
             for url in ("HTTPS://example.com/", " https://example.com/", "mailto:a@example.com", "",
                         "javascript:alert(1)", "file:///etc/passwd")]
        for command, args, error in cases:
            assert probe.invoke(command, args) == [False, error], (command, args)
        assert probe.invoke("cmd_get_state", {})[1]["active_interface"] is None

    checks.run("ipc: refusals name what is wrong", refusals)

    def open_external():
        url = "https://example.com/vlz-desktop-check?a=1&b=2"
        assert probe.invoke("cmd_open_external", {"url": url}) == [True, None]
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if Path(opened_urls).exists() and url in Path(opened_urls).read_text().splitlines():
                return
            time.sleep(0.1)
        raise AssertionError("the fake handler recorded no URL")

    checks.run("ipc: cmd_open_external hands an https URL to the default handler", open_external)

    def navigation_stays():
        for target in ("https://example.com/", "file:///etc/passwd", "data:text/html,<p>x</p>", "about:blank",
                       "vlz://other.localhost/index.html"):
            probe.call(f"setTimeout(() => {{ location.href = {json.dumps(target)}; }}, 10); return true;")
            time.sleep(0.5)
            assert probe.call("return location.href") == page_origin + "/index.html", target
        assert probe.call("return window.open('vlz://vlz.localhost/help.html') === null")
        # The help overlay's frame shows a page of the window's own origin.
        frame = probe.call("return document.querySelector('iframe')?.contentWindow.location.href ?? null")
        assert frame is None or frame.startswith(page_origin + "/"), frame

    checks.run("page: navigation stays inside the page scheme", navigation_stays)


if __name__ == "__main__":
    main()
