# Helpers of the scripts that check the desktop program: verdict lines, and running the program
# away from this machine's own session (a private X server, a private session bus, fresh XDG
# folders whose only http/https handler records the URL, a private network namespace).
# The caller sets `results` (the file that collects verdicts), `check_prefix` (what each check's
# name starts with), `program` (the program's path), `private_net` (an array: the command that
# enters the program's network namespace) and `pids` (the processes it started, stopped by
# stop_started).

record() {  # record PASS|FAIL <check> [why]
  echo "$1 $check_prefix:$2" >>"$results"
  echo "$1 $check_prefix:$2${3:+ ($3)}"
}

check() {  # check <name> <condition command...>: PASS when the command succeeds
  local name=$1; shift
  if "$@"; then record PASS "$name"; else record FAIL "$name"; fi
}

stop_started() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}

# run_program <home> [env's -u options, then assignments]: becomes the program, in its namespace,
# with XDG folders under <home>. Call it in a subshell, ( ... ) or ( ... ) &, so that $! is the
# program's PID.
run_program() {
  local home=$1; shift
  mkdir -p "$home/data" "$home/config"
  exec env -u VL_ZADERIVEZU_LOG -u VL_ZADERIVEZU_GPU_COMPOSITING -u XDG_CONFIG_DIRS -u XDG_DATA_DIRS "$@" \
    XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" HOME="$home" NO_COLOR=1 NO_AT_BRIDGE=1 \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/no-system-bus" \
    "${private_net[@]}" sh -c 'ip link set lo up && exec "$0"' "$program"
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

# start_private_display <work>: an Xvfb of its own, exported as DISPLAY; fails when it does not
# start (its log is <work>/xvfb.log).
start_private_display() {
  local work=$1 display_number=
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
  pids+=($!)
  read -r -t 20 display_number <"$work/displayfd"
  [ -n "$display_number" ] || return 1
  export DISPLAY=":$display_number"
}

# start_session_bus <work>: a session bus of its own, with no service directories, so nothing is
# started on the bus's behalf; sets bus_env to env's assignment that reaches it.
start_session_bus() {
  local work=$1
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
}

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
