#!/usr/bin/env bash
# Runs a command under a fresh Xvfb display (with the openbox window manager) and a private
# D-Bus session bus. Usage: tests/run-headless.sh <command> [args...]
# BRISQUEL_NO_WM=1 skips the window manager.
set -euo pipefail
export NO_AT_BRIDGE=1
if [ "${BRISQUEL_IN_HEADLESS:-}" != 1 ]; then
  export BRISQUEL_IN_HEADLESS=1
  # The bus starts no service on demand, like the end-to-end rig's: the machine's own services
  # (a desktop portal) stay out of the test.
  bus_config="$(cd "$(dirname "$0")" && pwd)/e2e/rig/session-bus.conf"
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session --config-file="$bus_config" -- "$0" "$@"
fi
if [ "${BRISQUEL_NO_WM:-}" != 1 ] && command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null || true' EXIT
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
fi
"$@"
