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
check_prefix=desktop
source "$root/tests/desktop/program_checks.sh"

cleanup() {
  stop_started
  rm -rf "$work"
}
trap cleanup EXIT

# A private network namespace with only loopback up; root makes it directly, others map to root.
if [ "$(id -u)" -eq 0 ]; then private_net=(unshare --net); else private_net=(unshare --user --map-root-user --net); fi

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

if ! start_private_display "$work"; then
  record FAIL "window: Xvfb did not start" "$(tail -3 "$work/xvfb.log")"
  exit 0
fi
start_session_bus "$work"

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

# How the view draws, said once at INFO with its reason, and what the view was given.
compositing_lines() { grep '"message":"Web view compositing chosen"' "$(log_file_of "$1")"; }
compositing_says() { compositing_lines "$1" | grep -qF "$2"; }  # compositing_says <home> <fields>
one_compositing_line() { [ "$(compositing_lines "$home" | grep -c '"level":"INFO"')" -eq 1 ]; }
check "window: one INFO line says how the view draws" one_compositing_line
view_policy_agrees() {
  local policy
  policy=$(cat "$probe_dir/hardware-acceleration-policy" 2>/dev/null) || return 1
  compositing_lines "$home" >/dev/null || return 1
  if compositing_says "$home" '"gpu_compositing":false'; then
    [ "$policy" = never ]
  else
    [ -n "$policy" ] && [ "$policy" != never ]
  fi
}
check "window: the view draws as the INFO line says" wait_for 20 view_policy_agrees
if ! compgen -G "/dev/dri/renderD*" >/dev/null; then
  check "window: without a DRI render node the view paints on the CPU" compositing_says "$home" \
    '"gpu_compositing":false,"hardware_acceleration_policy":"never","reason":"no DRI render node: GL runs in software"'
fi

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
# This one is told to composite on the GPU whatever the machine's GL.
second_home="$work/second"
(run_program "$second_home" "${bus_env[@]}" VL_ZADERIVEZU_GPU_COMPOSITING=on) >"$second_home.out" 2>"$second_home.err" &
second_pid=$!
pids+=("$second_pid")
if wait_for 60 window_count_is 2; then
  record PASS "window: a second start opens a second window"
  check "window: the variable forces GPU compositing" compositing_says "$second_home" \
    '"gpu_compositing":true,"hardware_acceleration_policy":"default","reason":"forced on by VL_ZADERIVEZU_GPU_COMPOSITING"'
  second_window=$(windows_named "VL Zaderivezu" | grep -vx "$window")
  /usr/bin/python3 "$root/tests/desktop/close_window.py" "$second_window"
  if wait_exit "$second_pid" 20 && [ "$exit_status" -eq 0 ]; then
    record PASS "window: the second ends with status 0 when closed"
  else
    record FAIL "window: the second ends with status 0 when closed" "$(tail -c 3000 "$second_home.err")"
  fi
  check "window: closing the second leaves the first running" kill -0 "$app_pid"
else
  record FAIL "window: a second start opens a second window" "$(tail -5 "$second_home.err")"
fi

# check_ends_with_status_0 <pid> <check>: the process ends within 20 s with status 0.
check_ends_with_status_0() {
  if wait_exit "$1" 20; then
    check "$2" test "$exit_status" -eq 0
  else
    record FAIL "$2" "still running"
  fi
}

# Renames in a burst, the window closed right after the last came back: the last of each is on
# disk, and the burst was written a few times a second, not once per rename.
burst=(/usr/bin/python3 "$root/tests/desktop/rename_burst.py")
"${enter_net[@]}" "${burst[@]}" send 300 "$work/window-burst"
/usr/bin/python3 "$root/tests/desktop/close_window.py" "$window"
check_ends_with_status_0 "$app_pid" "window: closing it ends the process with the loop's exit code 0"
check "window: closed right after a burst of renames, the last of each is on disk" \
  "${burst[@]}" check 300 "$work/window-burst" "$home/data/vl-zaderivezu"
if [ -s "$home.err" ]; then
  record FAIL "window: nothing on standard error" "$(tail -c 3000 "$home.err")"
else
  record PASS "window: nothing on standard error"
fi

# SIGINT right after a burst of renames: the program closes by itself with status 0, and the last
# of each rename is on disk.
sigint_home="$work/sigint"
(run_program "$sigint_home" "${bus_env[@]}") >"$sigint_home.out" 2>"$sigint_home.err" &
sigint_pid=$!
pids+=("$sigint_pid")
enter_net=(nsenter --target "$sigint_pid" --net)
[ "$(id -u)" -eq 0 ] || enter_net+=(--user --preserve-credentials)
if wait_for 60 web_answers && "${enter_net[@]}" "${burst[@]}" send 300 "$work/sigint-burst"; then
  kill -INT "$sigint_pid"
  check_ends_with_status_0 "$sigint_pid" "SIGINT: ends the process with the loop's exit code 0"
  check "SIGINT: right after a burst of renames, the last of each is on disk" \
    "${burst[@]}" check 300 "$work/sigint-burst" "$sigint_home/data/vl-zaderivezu"
else
  record FAIL "SIGINT: the program answers a burst of renames" "$(tail -c 3000 "$sigint_home.err")"
fi

# --- the window with simulated devices streaming, in the network lab of tests/net
if [ "$(id -u)" -ne 0 ]; then
  record FAIL "devices: the network lab needs root"
elif [ ! -f "$probe_module" ]; then
  record FAIL "devices: the probe module is built" "$probe_module"
else
  /usr/bin/python3 "$root/tests/desktop/devices_check.py" "$program" "$probe_module" "$results" "$artifacts"
fi
