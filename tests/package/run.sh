#!/usr/bin/env bash
# Builds the Debian package, installs it, starts the installed program under the end-to-end rig
# and removes the package again, checking that it leaves nothing behind.
# Usage: tests/package/run.sh <build dir>
# Installing needs root: an ordinary user's run installs through sudo when sudo lets them in without
# a password, and otherwise skips (exit status 77, which CTest reports as skipped).
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "skipped: installing the package needs root, or sudo without a password" >&2
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
package=quendle-desktop
installed_files=(/usr/bin/Brisquel
                 /usr/share/applications/com.varnolux.tindral.desktop.desktop
                 /usr/share/icons/hicolor/32x32/apps/com.varnolux.tindral.desktop.png
                 /usr/share/icons/hicolor/128x128/apps/com.varnolux.tindral.desktop.png
                 /usr/share/icons/hicolor/256x256/apps/com.varnolux.tindral.desktop.png)

cmake --build "$build" --target package >/dev/null
deb=$(ls "$build"/package/${package}_*_amd64.deb)

"${as_root[@]}" dpkg -r "$package" >/dev/null 2>&1 || true
trap '"${as_root[@]}" dpkg -r "$package" >/dev/null 2>&1 || true' EXIT
"${as_root[@]}" dpkg -i "$deb" >/dev/null
for f in "${installed_files[@]}"; do
  [ -e "$f" ] || { echo "the package did not install $f" >&2; exit 1; }
done
desktop-file-validate /usr/share/applications/com.varnolux.tindral.desktop.desktop
dpkg-deb -f "$deb" Depends | grep -q libwebkit2gtk-4.1 \
  || { echo "the package's dependencies do not name the web engine" >&2; exit 1; }

BRISQUEL_BINARY=/usr/bin/Brisquel /usr/bin/python3 "$root/tests/e2e/run.py" -q \
  "--basetemp=$build/tests/package-tmp" "$root/tests/e2e/installed_program.py"

"${as_root[@]}" dpkg -r "$package" >/dev/null
trap - EXIT
for f in "${installed_files[@]}"; do
  [ ! -e "$f" ] || { echo "removing the package left $f behind" >&2; exit 1; }
done
echo "package $(basename "$deb") installed, ran and removed cleanly" >&2
