#!/usr/bin/env bash
# Builds the Debian package, installs it into a root of its own with a dpkg database of its own,
# starts the installed program from that root under the end-to-end rig and removes the package
# again through that database, checking that it leaves nothing behind. The machine itself is never
# touched: what it has of the package (dpkg's record and the installed files) is compared before
# and after. Needs no root, so it runs for everyone and never skips.
# Usage: tests/package/run.sh <build dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
package=quendle-desktop
desktop_file=usr/share/applications/com.varnolux.tindral.desktop.desktop
installed_files=(usr/bin/Brisquel
                 "$desktop_file"
                 usr/share/icons/hicolor/32x32/apps/com.varnolux.tindral.desktop.png
                 usr/share/icons/hicolor/128x128/apps/com.varnolux.tindral.desktop.png
                 usr/share/icons/hicolor/256x256/apps/com.varnolux.tindral.desktop.png)

fail() { echo "$*" >&2; exit 1; }

# What the machine itself has of the package: dpkg's record of it and every file it installs.
machine_state() {
  dpkg-query -W -f='${Status} ${Version}\n' "$package" 2>&1 || true
  for f in "${installed_files[@]}"; do
    if [ -e "/$f" ]; then sha256sum "/$f"; else echo "absent /$f"; fi
  done
}
machine_before=$(machine_state)
check_machine() {
  local after
  after=$(machine_state)
  if [ "$after" != "$machine_before" ]; then
    echo "the package test changed what the machine has installed:" >&2
    diff <(echo "$machine_before") <(echo "$after") >&2 || true
    return 1
  fi
}

# The private root: an empty dpkg database (status, updates/, info/) and a log of its own, so
# dpkg reads and writes nothing of the machine's. As the package has no maintainer scripts there
# is nothing that would run outside the root.
mkdir -p "$build/tests"
work=$(mktemp -d "$build/tests/package-root.XXXXXX")
trap 'status=$?; rm -rf "$work"; check_machine || status=1; exit $status' EXIT
instdir=$work/root
admindir=$instdir/var/lib/dpkg
mkdir -p "$admindir/updates" "$admindir/info"
: >"$admindir/status"
# Runs a command with its output kept, shown only when it fails.
quietly() {
  "$@" >"$work/output" 2>&1 || { cat "$work/output" >&2; fail "failed: $*"; }
}
# dpkg insists on finding ldconfig and start-stop-daemon, which live in sbin, outside an ordinary
# user's PATH; the package has no maintainer scripts, so neither is ever run.
private_dpkg() {
  PATH="$PATH:/usr/sbin:/sbin" quietly dpkg "--root=$instdir" "--admindir=$admindir" "--log=$work/dpkg.log" --force-not-root "$@"
}

quietly cmake --build "$build" --target package
deb=$(ls "$build"/package/${package}_*_amd64.deb)
[ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Ev '^\./(control|md5sums)?$')" ] \
  || fail "the package has maintainer scripts; see that they cannot act outside the test's own root"

# The web engine and the other libraries are the machine's; the private database knows none of them.
private_dpkg --force-depends -i "$deb"
for f in "${installed_files[@]}"; do
  [ -f "$instdir/$f" ] || fail "the package did not install /$f"
done
desktop-file-validate "$instdir/$desktop_file"
exec_line=$(sed -n 's/^Exec=//p' "$instdir/$desktop_file")
[ -x "$instdir/usr/bin/${exec_line%% *}" ] \
  || fail "the desktop file starts '$exec_line', which the package does not install in /usr/bin"
icon=$(sed -n 's/^Icon=//p' "$instdir/$desktop_file")
[ -f "$instdir/usr/share/icons/hicolor/256x256/apps/$icon.png" ] \
  || fail "the desktop file names the icon '$icon', which the package does not install"
dpkg-query "--admindir=$admindir" -W -f='${Depends}' "$package" | grep -q 'libwebkit2gtk-4\.1' \
  || fail "the package's dependencies do not name the web engine"

BRISQUEL_BINARY=$instdir/usr/bin/Brisquel /usr/bin/python3 "$root/tests/e2e/run.py" -q \
  "--basetemp=$work/e2e" "$root/tests/e2e/installed_program.py"

private_dpkg -r "$package"
left=$(find "$instdir" -mindepth 1 -path "$admindir" -prune -o \
         ! -path "$instdir/var" ! -path "$instdir/var/lib" -print)
[ -z "$left" ] || fail "removing the package left behind: $left"
state=$(dpkg-query "--admindir=$admindir" -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed)
[ "$state" = not-installed ] || fail "after removal dpkg still records the package as $state"
echo "package $(basename "$deb") installed into its own root, ran and removed cleanly" >&2
