#!/usr/bin/env bash
# Checks of the Debian package.
#   tests/package/run_checks.sh <package.deb> <results file>
# Appends one "PASS package:<check>" or "FAIL package:<check>" line per check. Nothing is
# installed: the package's files are unpacked into a temporary root, and the unpacked program runs
# under a private X server and session bus, in a network namespace of its own with only loopback,
# with fresh XDG folders whose only http/https handler records the URL. Every process started here
# is stopped by PID, and the namespace is deleted on exit.
set -uo pipefail

deb=$(realpath "$1")
results=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
unpacked="$work/root"
pids=()
netns=
check_prefix=package
source "$root/tests/desktop/program_checks.sh"

cleanup() {
  stop_started
  [ -z "$netns" ] || ip netns delete "$netns"
  rm -rf "$work"
}
trap cleanup EXIT

field() { dpkg-deb -f "$deb" "$1"; }

# package_names <field>: the package names of a relation field, one a line ("a (>= 1), b | c").
package_names() { field "$1" | tr ',|' '\n\n' | sed -E 's/^ *([^ (:]+).*$/\1/' | grep -v '^$'; }

if ! dpkg-deb -x "$deb" "$unpacked"; then
  record FAIL "unpacks"
  exit 0
fi
version=$(field Version)
program="$unpacked/usr/bin/vl-zaderivezu"
metainfo=$(ls "$unpacked"/usr/share/metainfo/*.metainfo.xml 2>/dev/null | head -1)
app_id=$(sed -nE 's|^ *<id>(.+)</id> *$|\1|p' "$metainfo" 2>/dev/null | head -1)
entry="$unpacked/usr/share/applications/$app_id.desktop"
doc="$unpacked/usr/share/doc/$(field Package)"

# --- the package as Debian's tools see it
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1
lintian_status=$?
check "lintian reports no error" test "$lintian_status" -eq 0
check "lintian reports no hardening tag" eval '! grep " hardening-" "$work/lintian.txt"'
# The flags the distribution's own packages are built with, read from the program's ELF file.
for feature in pie relro bindnow stack-protector fortify stack-clash cf-protection; do
  check "the program is built with $feature" /usr/bin/python3 "$here/hardening.py" "$program" "$feature"
done
only_control_and_checksums() {
  [ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vxE '\./|\./(control|md5sums)')" ]
}
check "no maintainer script" only_control_and_checksums
check "Recommends avahi-daemon" eval 'package_names Recommends | grep -qx avahi-daemon'
check "does not depend on avahi-daemon" eval '! package_names Depends | grep -qx avahi-daemon'
check "every shared library the program links is in Depends" \
  /usr/bin/python3 "$here/links_covered.py" "$program" "$(field Depends)"
newest_changelog_version() {
  gzip -dc "$doc/changelog.gz" >"$work/changelog" && dpkg-parsechangelog -l "$work/changelog" -S Version
}
check "the changelog's newest entry is the package's version" eval '[ "$(newest_changelog_version)" = "$version" ]'
check "copyright: machine-readable, covers the bundled packages and fonts" \
  /usr/bin/python3 "$here/check_copyright.py" "$doc/copyright" "$root/frontend"

# --- the desktop entry and the AppStream description
check "the desktop entry is named after the metainfo's id" test -n "$app_id" -a -f "$entry"
check "desktop-file-validate" desktop-file-validate "$entry"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
check "appstreamcli validate-tree: the metainfo's launcher and icons are shipped" \
  appstreamcli validate-tree --no-net "$unpacked"
check "the desktop entry's Exec and Icon are files of the package" \
  /usr/bin/python3 "$here/entry_resolves.py" "$unpacked" "$entry"

# --- the unpacked program, in a network namespace of its own
if [ "$(id -u)" -ne 0 ]; then
  record FAIL "unpacked program: a network namespace needs root"
  exit 0
fi
netns="vlz-package-$$-$RANDOM"
if ! { ip netns add "$netns" && ip -n "$netns" link set lo up; }; then
  record FAIL "unpacked program: network namespace $netns"
  exit 0
fi
private_net=(ip netns exec "$netns")

if ! start_private_display "$work"; then
  record FAIL "unpacked program: Xvfb did not start" "$(tail -3 "$work/xvfb.log")"
  exit 0
fi
start_session_bus "$work"
home="$work/home"
read -r -a browser_env <<<"$(fake_browser "$home")"
(run_program "$home" "${bus_env[@]}" "${browser_env[@]}") >"$work/program.out" 2>"$work/program.err" &
app_pid=$!
pids+=("$app_pid")

state_answers() {
  "${private_net[@]}" /usr/bin/python3 -c '
import urllib.request
print(urllib.request.urlopen("http://127.0.0.1:8080/api/state", timeout=5).read().decode())' 2>/dev/null |
    grep -q '"active_interface":null'
}
check "unpacked program: serves /api/state on 127.0.0.1:8080" wait_for 60 state_answers

window_opens() { [ -n "$(windows_named "VL Zaderivezu")" ]; }
if wait_for 60 window_opens; then
  window=$(windows_named "VL Zaderivezu" | head -1)
  # WM_CLASS(STRING) = "instance", "class"
  class=$(xprop -id "$window" WM_CLASS | sed -nE 's/^WM_CLASS\(STRING\) = ".*", "(.*)"$/\1/p')
  named=$(sed -n 's/^StartupWMClass=//p' "$entry")
  check "unpacked program: its window's class is the desktop entry's StartupWMClass" \
    test -n "$class" -a "$class" = "${named:-$app_id}"
  # Desktops that know GTK find the launcher by the application id the window carries.
  gtk_id=$(xprop -id "$window" _GTK_APPLICATION_ID | sed -nE 's/^_GTK_APPLICATION_ID\(UTF8_STRING\) = "(.*)"$/\1/p')
  check "unpacked program: its window's application id names the desktop entry" \
    test -n "$gtk_id" -a "$unpacked/usr/share/applications/$gtk_id.desktop" -ef "$entry"
  /usr/bin/python3 "$root/tests/desktop/close_window.py" "$window"
  wait_exit "$app_pid" 20
else
  record FAIL "unpacked program: opens its window" "$(tail -5 "$work/program.err")"
fi
check "unpacked program: reports the package's version" grep -qF \
  "\"message\":\"Starting VL Zaderivezu\",\"version\":\"$version\"" "$(log_file_of "$home")"
