#!/usr/bin/env bash
# Builds Brisquel and starts it. Without a graphical display ($DISPLAY and $WAYLAND_DISPLAY both
# unset) it says so and starts the program inside a virtual X display (Xvfb) instead, so the
# command also works on a headless machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISQUEL_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target Brisquel >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No graphical display found: starting Brisquel in a virtual display (Xvfb) instead." >&2
  exec bash tests/run-headless.sh build/src/main/Brisquel "$@"
fi
exec build/src/main/Brisquel "$@"
