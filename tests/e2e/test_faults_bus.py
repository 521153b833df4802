"""The session bus refusing the single-instance name: a bus daemon whose policy denies owning it.
Every launch then runs as a full, unprotected instance, silently."""

import subprocess

import pytest

from rig import x11
from rig.bus import bus_call
from rig.bus_monitor import BusMonitor
from rig.desktop import SESSION_BUS_CONFIG
from rig.pages import html
from rig.processes import read_line, stop
from rig.product import IDENTIFIER, TITLE
from rig.wait import wait_for

NAME = IDENTIFIER + ".SingleInstance"
PAGE = html("report('ready', {});")

POLICY = f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>{SESSION_BUS_CONFIG}</include>
  <!-- Later rules of the same context win over the included allow own="*". -->
  <policy context="default">
    <deny own="{NAME}"/>
  </policy>
</busconfig>
"""


@pytest.fixture
def refusing_bus(desktop, tmp_path):
    """Address of a second session bus on the desktop whose daemon refuses our name to everyone."""
    config = tmp_path / "refusing-bus.conf"
    config.write_text(POLICY)
    with open(tmp_path / "refusing-bus.log", "wb") as log:
        daemon = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                                   "--print-address=1"], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=log, env=desktop.base_env())
    try:
        yield read_line(daemon.stdout, 20, "the refusing bus to report its address")
    finally:
        stop(daemon)


def windows_of(app):
    """Visible windows titled like ours that belong to this run's process."""
    result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.process.pid),
                             "--name", f"^{TITLE}$"], env={"DISPLAY": app.display},
                            capture_output=True, timeout=20)
    return [int(line) for line in result.stdout.decode().split()]


def test_a_bus_that_refuses_the_name_leaves_every_launch_unprotected(server, desktop, start_app, refusing_bus):
    server.serve_frontend(body=PAGE)
    # The daemon itself refuses the name (not just some client of it).
    refused = bus_call(desktop, "RequestName", NAME, "4", address=refusing_bus)
    assert refused.returncode != 0 and "AccessDenied" in refused.stderr, refused

    monitor = BusMonitor(desktop, refusing_bus, desktop.directory / "release-monitor.log")
    first = start_app(env={"DBUS_SESSION_BUS_ADDRESS": refusing_bus})
    first.wait_window()
    server.wait_report("ready", timeout=30)
    owned = bus_call(desktop, "NameHasOwner", NAME, address=refusing_bus)
    assert owned.stdout.strip() == "(false,)", owned

    # Nobody answers for the name, so a second launch is a full instance with a window of its own.
    second = start_app(env={"DBUS_SESSION_BUS_ADDRESS": refusing_bus}, argv=("--second",))
    second_windows = wait_for(lambda: windows_of(second), 30, "the second launch's own window")
    first_windows = wait_for(lambda: windows_of(first), 30, "the first launch's window beside it")
    assert len(first_windows) == 1 and len(second_windows) == 1 and first_windows != second_windows
    assert second.running() and first.running()

    for app, window in ((second, second_windows[0]), (first, first_windows[0])):
        x11.close_via_window_manager(desktop.display, window)
        assert app.wait_exit() == 0
        assert app.stderr() == ""
    # An unprotected instance owns nothing, so it releases nothing at exit.
    monitor.settle()
    releases = [message for message in monitor.messages()
                if message.is_call("ReleaseName") and NAME in message.strings()]
    monitor.close()
    assert releases == []
