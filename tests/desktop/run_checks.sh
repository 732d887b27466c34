#!/usr/bin/env bash
# Start-up and window checks of the desktop program.
#   tests/desktop/run_checks.sh <program> <results file>
# Appends one "PASS desktop:<check>" or "FAIL desktop:<check>" line per check to the results file.
# Every run of the program gets a private network namespace (so it binds nothing on this machine),
# fresh data and config folders (so it reads no real settings and opens no real browser) and no
# system bus (so it reaches no DNS-SD daemon of this machine).
# The X server and the session bus are private too; every process started here is stopped by PID.
# The first window carries the page probe (page_probe.cpp, loaded through GTK_MODULES), through
# which window_checks.py looks at the page and calls its commands; devices_check.py then runs the
# program in the network lab of tests/net with four simulated devices and writes the start-up and
# memory figures to test-artifacts/desktop/figures.txt.
set -uo pipefail

program=$(realpath "$1")
results=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
artifacts="$root/test-artifacts/desktop"
mkdir -p "$artifacts"
work=$(mktemp -d)
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

record() {  # record PASS|FAIL <check> [why]
  echo "$1 desktop:$2" >>"$results"
  echo "$1 desktop:$2${3:+ ($3)}"
}

check() {  # check <name> <condition command...>: PASS when the command succeeds
  local name=$1; shift
  if "$@"; then record PASS "$name"; else record FAIL "$name"; fi
}

# A private network namespace with only loopback up; root makes it directly, others map to root.
if [ "$(id -u)" -eq 0 ]; then unshare_net=(unshare --net); else unshare_net=(unshare --user --map-root-user --net); fi

# run_program <home> [env's -u options, then assignments]: becomes the program, in its namespace,
# with XDG folders under <home>. Call it in a subshell, ( ... ) or ( ... ) &, so that $! is the
# program's PID.
run_program() {
  local home=$1; shift
  mkdir -p "$home/data" "$home/config"
  exec env -u VL_ZADERIVEZU_LOG -u XDG_CONFIG_DIRS -u XDG_DATA_DIRS "$@" \
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" HOME="$home" NO_COLOR=1 NO_AT_BRIDGE=1 \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/no-system-bus" \
    "${unshare_net[@]}" sh -c 'ip link set lo up && exec "$0"' "$program"
}

log_file_of() { ls "$1"/data/vl-zaderivezu/logs/vl-zaderivezu.*.log 2>/dev/null | head -1; }

# fake_browser <home>: XDG folders for <home> whose only http and https handler is a script that
# records the URL in <home>/opened-urls, so no test can start a real browser; the system's data
# (MIME database, icons, fonts) stays visible, its applications do not. Prints env's assignments.
fake_browser() {
  local home=$1 entry
  mkdir -p "$home/data/applications" "$home/config" "$home/share" "$home/xdg"
  for entry in /usr/share/*; do
    [ "$(basename "$entry")" = applications ] || ln -sfn "$entry" "$home/share/$(basename "$entry")"
  done
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$home/opened-urls" >"$home/record-url"
  chmod 755 "$home/record-url"
  printf '[Desktop Entry]\nType=Application\nName=URL recorder\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n' \
    "$home/record-url" >"$home/data/applications/vlz-url-recorder.desktop"
  printf '[Default Applications]\nx-scheme-handler/http=vlz-url-recorder.desktop\nx-scheme-handler/https=vlz-url-recorder.desktop\n' \
    >"$home/config/mimeapps.list"
  echo "XDG_DATA_DIRS=$home/share XDG_CONFIG_DIRS=$home/xdg"
}

# The first JSON line of the log is the start event, with the version and the log folder.
starts_with_start_event() {
  local file
  file=$(log_file_of "$1")
  [ -n "$file" ] && head -1 "$file" | grep -qF \
    "\"fields\":{\"message\":\"Starting VL Zaderivezu\",\"version\":\"1.0.0\",\"log_dir\":\"$1/data/vl-zaderivezu/logs\"}"
}

# --- start-up failures, without any display
no_display_env=(-u DISPLAY -u WAYLAND_DISPLAY)

home="$work/no-display"
(run_program "$home" "${no_display_env[@]}") >"$home.out" 2>"$home.err"
status=$?
check "no display: exit status 101" test "$status" -eq 101
check "no display: error on standard error" grep -qx "error while running VL Zaderivezu: cannot open display.*" "$home.err"
check "no display: start event already in the log file" starts_with_start_event "$home"
check "no display: state created before the window" grep -q '"message":"AppState initialized"' "$(log_file_of "$home")"

home="$work/log-folder-is-a-file"
mkdir -p "$home/data/vl-zaderivezu"
touch "$home/data/vl-zaderivezu/logs"
(run_program "$home" "${no_display_env[@]}") >"$home.out" 2>"$home.err"
status=$?
check "log folder is a file: exit status 101" test "$status" -eq 101
check "log folder is a file: appender error on standard error" \
  grep -q "^failed to initialise log file appender: " "$home.err"
check "log folder is a file: nothing logged" test ! -s "$home.out"

home="$work/closed-descriptors"
(run_program "$home" "${no_display_env[@]}") <&- >&- 2>&-
status=$?
check "closed standard descriptors: start-up runs to the display error" test "$status" -eq 101
check "closed standard descriptors: start event in the log file" starts_with_start_event "$home"

# --- the window under a private X server and session bus
if ! command -v Xvfb >/dev/null || ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
  record FAIL "window: Xvfb and python3-xlib are needed"
  exit 0
fi

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
pids+=($!)
read -r -t 20 display_number <"$work/displayfd"
if [ -z "${display_number:-}" ]; then
  record FAIL "window: Xvfb did not start" "$(tail -3 "$work/xvfb.log")"
  exit 0
fi
export DISPLAY=":$display_number"

# No service directories: nothing is started on the bus's behalf.
cat >"$work/session.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/session_bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/session.conf" --nofork --nopidfile 2>"$work/dbus.log" &
pids+=($!)
for _ in $(seq 50); do [ -S "$work/session_bus" ] && break; sleep 0.1; done
bus_env=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/session_bus")

# windows_named <title>: the ids of the top-level windows with that title, one a line.
windows_named() {
  xwininfo -root -children 2>/dev/null | sed -nE "s/^ +(0x[0-9a-f]+) \"$1\":.*/\1/p"
}

# wait_for <seconds> <command...>: polls every 0.2 s.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

# wait_exit <pid> <seconds>: the exit status in $exit_status, or fails when it does not end.
wait_exit() {
  local pid=$1 deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
  wait "$pid"
  exit_status=$?
}

window_count_is() { [ "$(windows_named "VL Zaderivezu" | wc -l)" -eq "$1" ]; }

# The first window carries the page probe (page_probe.cpp), built beside the program.
probe_module="$(dirname "$program")/../../tests/unit/desktop/libvlz_page_probe.so"
home="$work/window"
probe_dir="$work/probe"
mkdir -p "$probe_dir"
read -r -a browser_env <<<"$(fake_browser "$home")"
probe_env=(GTK_MODULES="$(realpath "$probe_module")" VLZ_PROBE_DIR="$probe_dir"
  VLZ_PROBE_RECORDER="$root/tests/desktop/probe_recorder.js")
(run_program "$home" "${bus_env[@]}" "${browser_env[@]}" "${probe_env[@]}") >"$home.out" 2>"$home.err" &
app_pid=$!
pids+=("$app_pid")
if ! wait_for 60 window_count_is 1; then
  record FAIL "window: opens" "$(tail -5 "$home.err")"
  exit 0
fi
record PASS "window: opens"
window=$(windows_named "VL Zaderivezu")

check "window: title" grep -qx '_NET_WM_NAME(UTF8_STRING) = "VL Zaderivezu"' <(xprop -id "$window" _NET_WM_NAME)
geometry=$(xwininfo -id "$window")
check "window: inner size 1400x800" \
  test "$(sed -nE 's/^ +Width: ([0-9]+)$/\1/p' <<<"$geometry")x$(sed -nE 's/^ +Height: ([0-9]+)$/\1/p' <<<"$geometry")" = 1400x800
check "window: minimum size 1340x600" \
  grep -q "program specified minimum size: 1340 by 600" <(xprop -id "$window" WM_NORMAL_HINTS)

# The icon's pixels are the favicon's: _NET_WM_ICON holds width, height, then ARGB per pixel.
icon_matches_favicon() {
  xprop -id "$window" -notype 32c _NET_WM_ICON >"$work/icon.txt" &&
    convert "$root/frontend/dist/favicon-32.png" rgba:"$work/favicon.rgba" &&
    /usr/bin/python3 - "$work/icon.txt" "$work/favicon.rgba" <<'EOF'
import sys
numbers = [int(n) for n in open(sys.argv[1]).read().split("=", 1)[1].replace(",", " ").split()]
rgba = open(sys.argv[2], "rb").read()
expected = [32, 32] + [
    (rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2] for i in range(0, len(rgba), 4)
]
sys.exit(0 if numbers == expected else 1)
EOF
}
check "window: icon is favicon-32.png" icon_matches_favicon

check "window: set-up hook ran" wait_for 20 grep -q '"message":"VL Zaderivezu ready"' "$(log_file_of "$home")"

# The web service runs beside the window, on port 8080 of the program's own namespace.
enter_net=(nsenter --target "$app_pid" --net)
[ "$(id -u)" -eq 0 ] || enter_net+=(--user --preserve-credentials)
web_answers() {
  "${enter_net[@]}" /usr/bin/python3 -c '
import urllib.request
print(urllib.request.urlopen("http://127.0.0.1:8080/api/state", timeout=5).read().decode())' 2>/dev/null |
    grep -q '"active_interface":null'
}
check "window: the web service answers on port 8080" wait_for 20 web_answers

# The page in the window: its policy, its command bridge and where it may go.
if [ -f "$probe_module" ]; then
  /usr/bin/python3 "$root/tests/desktop/window_checks.py" "$probe_dir" "$results" "$app_pid" \
    "$root/frontend/dist" "$home/opened-urls"
else
  record FAIL "page: the probe module is built" "$probe_module"
fi
page_connected() {
  grep '"message":"WebSocket: client connected"' "$(log_file_of "$home")" | grep -q '"remote":"127.0.0.1:'
}
check "page: the window's page reaches ws://localhost:8080/ws" wait_for 20 page_connected

import -window root "$artifacts/window.png" 2>/dev/null
check "window: screenshot saved" test -s "$artifacts/window.png"

# Not single-instance: a second start opens a second window instead of handing over to the first.
second_home="$work/second"
(run_program "$second_home" "${bus_env[@]}") >"$second_home.out" 2>"$second_home.err" &
second_pid=$!
pids+=("$second_pid")
if wait_for 60 window_count_is 2; then
  record PASS "window: a second start opens a second window"
  second_window=$(windows_named "VL Zaderivezu" | grep -vx "$window")
  /usr/bin/python3 "$root/tests/desktop/close_window.py" "$second_window"
  check "window: the second ends with status 0 when closed" eval 'wait_exit "$second_pid" 20 && [ "$exit_status" -eq 0 ]'
  check "window: closing the second leaves the first running" kill -0 "$app_pid"
else
  record FAIL "window: a second start opens a second window" "$(tail -5 "$second_home.err")"
fi

/usr/bin/python3 "$root/tests/desktop/close_window.py" "$window"
if wait_exit "$app_pid" 20; then
  check "window: closing it ends the process with the loop's exit code 0" test "$exit_status" -eq 0
else
  record FAIL "window: closing it ends the process with the loop's exit code 0" "still running"
fi
check "window: nothing on standard error" test ! -s "$home.err"

# --- the window with simulated devices streaming, in the network lab of tests/net
if [ "$(id -u)" -ne 0 ]; then
  record FAIL "devices: the network lab needs root"
elif [ ! -f "$probe_module" ]; then
  record FAIL "devices: the probe module is built" "$probe_module"
else
  /usr/bin/python3 "$root/tests/desktop/devices_check.py" "$program" "$probe_module" "$results" "$artifacts"
fi
