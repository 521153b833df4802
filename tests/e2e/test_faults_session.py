"""Faults of the desktop session around the program: the session bus dying or stalling, an
unusable web data directory, and a configuration directory that cannot take the window-state file
at exit."""

import json
import signal
import subprocess

import pytest

from rig import product
from rig.pages import html
from rig.wait import hold_still, wait_for

PAGE = html("report('ready', {});")

# Reports that it is ready, then, three seconds later, asks the shell for one command answer.
ASK = html("""
report('ready', {});
async function ask() {
  const value = await window.__brisquel.invoke('plugin:window|is_maximized', {});
  report('answer', {value});
}
setTimeout(ask, 3000);
""")


def saved_geometry_text():
    return json.dumps({"main": {"width": 1000, "height": 700, "x": 100, "y": 80, "prev_x": 100,
                                "prev_y": 80, "maximized": False, "visible": True, "decorated": False,
                                "fullscreen": False}}, indent=2)


def test_the_session_bus_dying_leaves_the_window_usable_and_the_exit_clean(server, desktop, start_app):
    server.serve_frontend(body=ASK)
    app = start_app()
    app.wait_window()
    server.wait_report("ready", timeout=30)
    daemon = desktop.bus_process
    daemon.kill()
    daemon.wait(10)
    # The page's call after the bus has gone is still answered.
    assert server.wait_report("answer", timeout=30)["value"] is False
    assert app.running()
    app.close_via_window_manager()
    assert app.wait_exit() == 0
    # An ordinary exit, not one forced by the bus's death: the exit event has saved the geometry.
    assert "main" in json.loads(product.window_state_file(desktop).read_text())
    # The web engine's own processes lose the bus too and may report failed loads; nothing of ours.
    assert "brisquel" not in app.stderr().lower() and "failed to" not in app.stderr().lower()


def test_a_second_launch_waits_for_a_stalled_owner_and_then_ends_with_0(server, start_app):
    server.serve_frontend(body=PAGE)
    owner = start_app()
    owner.wait_window()
    server.wait_report("ready", timeout=30)
    owner.process.send_signal(signal.SIGSTOP)
    try:
        second = start_app(argv=("--from-second",))
        # The owner cannot answer the hand-over while stopped: the second launch waits for it.
        hold_still(lambda: not second.running(), 4, "the second launch ending before the owner answers")
    finally:
        owner.process.send_signal(signal.SIGCONT)
    assert second.wait_exit(30) == 0
    assert second.stderr() == ""
    assert owner.running()
    owner.close_via_window_manager()
    assert owner.wait_exit() == 0


def mount_read_only(path):
    subprocess.run(["mount", "--bind", str(path), str(path)], check=True)
    subprocess.run(["mount", "-o", "remount,bind,ro", str(path)], check=True)


@pytest.mark.parametrize("fault", ["parent is a file", "read-only"])
def test_an_unusable_web_data_directory_stops_start_up_with_101(server, desktop, start_app, fault):
    server.serve_frontend(body=PAGE)
    if fault == "parent is a file":
        desktop.data_home.rmdir()
        desktop.data_home.write_text("not a directory")
    else:
        mount_read_only(desktop.data_home)
    try:
        app = start_app()
        assert app.wait_exit(30) == product.STARTUP_FAILURE_STATUS
        # The report's framing is free; its text line is fixed.
        assert any(line.startswith("Failed to setup app: ") for line in app.stderr().splitlines()), app.stderr()
        assert server.requests(path="/") == []
    finally:
        if fault == "read-only":
            subprocess.run(["umount", str(desktop.data_home)], check=True)


@pytest.mark.parametrize("fault", ["read-only", "full"])
def test_a_configuration_directory_that_cannot_take_the_file_keeps_the_old_one(
        server, desktop, start_app, fault):
    server.serve_frontend(body=PAGE)
    state_file = product.window_state_file(desktop)
    state_dir = state_file.parent
    state_dir.mkdir(parents=True)
    if fault == "full":
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(state_dir)], check=True)
    old = saved_geometry_text()
    state_file.write_text(old)
    try:
        app = start_app()
        app.wait_window()
        server.wait_report("ready", timeout=30)
        if fault == "read-only":
            mount_read_only(state_dir)
        else:
            # Fill what is left of the small file system.
            try:
                with open(state_dir / "filler", "wb", buffering=0) as filler:
                    while True:
                        filler.write(b"\0" * 4096)
            except OSError:
                pass
        app.close_via_window_manager()
        assert app.wait_exit() == 0
        assert app.stderr() == ""
        assert state_file.read_text() == old
    finally:
        subprocess.run(["umount", str(state_dir)], check=True)
