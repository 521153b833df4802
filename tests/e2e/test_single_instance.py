"""One instance per session bus: the exported interface, the hand-over of later launches and the
release of the name at exit, with real peers on the desktop's private bus."""

import re
import subprocess

import pytest

from rig import x11
from rig.app import binary
from rig.bus import bus_call
from rig.bus_monitor import BusMonitor
from rig.bus_proxy import HoldingBusProxy
from rig.desktop import SESSION_BUS_CONFIG
from rig.pages import html
from rig.product import STARTUP_FAILURE_STATUS, TITLE, window_state_file
from rig.single_instance import INTERFACE, NAME, PATH, forwarded_calls, name_has_owner, owner_pid
from rig.wait import hold_still, wait_equal, wait_for

WINDOW_TITLE = f"^{TITLE}$"

ELEMENT = ('<interface name="org.SingleInstance.DBus">\n'
           '  <method name="ExecuteCallback">\n'
           '    <arg name="argv" type="as" direction="in"/>\n'
           '    <arg name="cwd" type="s" direction="in"/>\n'
           '  </method>\n'
           '</interface>\n')


# --- bus helpers ---------------------------------------------------------------------------

def gdbus_call(desktop, method, *args, dest=NAME, path=PATH):
    return desktop.run("gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                       "--method", method, *args)


def name_owner(desktop):
    """The unique name of the connection that owns the name."""
    result = bus_call(desktop, "GetNameOwner", NAME)
    match = re.match(r"\('(:[0-9.]+)',\)", result.stdout.strip())
    assert match, result
    return match.group(1)


# Owns the name on the session bus and exports nothing; its bus library answers every call with
# an error, as any other program would.
HOLDER = """
import sys
from gi.repository import Gio, GLib
bus = Gio.DBusConnection.new_for_address_sync(
    sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", GLib.Variant("(su)", (sys.argv[2], 4)), None, 0, -1, None)
print(reply.unpack()[0], flush=True)
GLib.MainLoop().run()
"""


def hold_name_without_interface(desktop):
    holder = subprocess.Popen(["/usr/bin/python3", "-c", HOLDER, desktop.bus_address, NAME],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    assert holder.stdout.readline().strip() == "1", "the holder did not get the name"
    return holder


# --- window helpers ------------------------------------------------------------------------

def wm_state(app):
    """1 normal, 3 iconic (minimised), None when the window is withdrawn."""
    values = x11.cardinals(x11.window_property(app.display, app.window, "WM_STATE", "32c"))
    return values[0] if values else None


def minimise(app):
    """Minimises the window and sees it stay so. The window is mapped before the start-up's focus
    request has been handled, and that request presents the window again: a minimise that comes
    between the two is undone, so it is repeated until the window stays iconic."""
    def minimised_for_a_moment():
        subprocess.run(["xdotool", "windowminimize", str(app.window)], check=True, timeout=20,
                       env={"DISPLAY": app.display, "PATH": "/usr/bin:/bin"})
        try:
            wait_equal(lambda: wm_state(app), 3, 5, "the window to be iconic")
            hold_still(lambda: wm_state(app) != 3, 1, "the window coming back from iconic")
        except AssertionError:
            return False
        return True
    wait_for(minimised_for_a_moment, 30, "the window to be iconic and stay so")


def second_launch(start_app, argv=(), env=None):
    run = start_app(argv=argv, env=env)
    assert run.wait_exit(30, "the second launch to hand over and exit") == 0
    assert run.stderr() == ""
    return run


# --- tests ---------------------------------------------------------------------------------

def test_owner_exports_the_interface_element(server, desktop, start_app):
    server.serve_frontend(body=html())
    app = start_app()
    app.wait_window()
    assert owner_pid(desktop) == app.process.pid
    result = desktop.run("gdbus", "introspect", "--session", "--dest", NAME, "--object-path",
                         PATH, "--xml")
    assert result.returncode == 0, result.stderr
    indented = "".join("  " + line + "\n" for line in ELEMENT.splitlines())
    assert indented in result.stdout
    for standard in ("Introspectable", "Peer", "Properties"):
        assert f'<interface name="org.freedesktop.DBus.{standard}">' in result.stdout


def test_execute_callback_answers_empty_and_refuses_a_wrong_body(server, desktop, start_app):
    server.serve_frontend(body=html())
    app = start_app()
    window = app.wait_window()
    good = gdbus_call(desktop, f"{INTERFACE}.ExecuteCallback", "['/usr/bin/x', '--y']", "/tmp")
    assert good.returncode == 0, good.stderr
    assert good.stdout.strip() == "()"
    for args in (["/tmp"], ["['a']"], ["['a']", "/", "extra"]):
        bad = gdbus_call(desktop, f"{INTERFACE}.ExecuteCallback", *args)
        assert bad.returncode != 0, args
        assert "Error" in bad.stderr, args
    other = gdbus_call(desktop, f"{INTERFACE}.Other", "['a']", "/")
    assert other.returncode != 0
    assert app.running()
    wait_equal(lambda: x11.find_windows(app.display, WINDOW_TITLE), [window], 10, "the one window")


def test_second_launch_restores_a_minimised_window_and_exits_quietly(server, desktop, start_app):
    server.serve_frontend(body=html())
    app = start_app()
    app.wait_window()
    minimise(app)
    second_launch(start_app, argv=("--some", "argument"))
    wait_equal(lambda: wm_state(app), 1, 20, "the window to be restored")
    wait_equal(lambda: x11.active_window(app.display), app.window, 20, "the window to get the focus")
    assert app.running()
    assert x11.find_windows(app.display, WINDOW_TITLE) == [app.window]
    # The second launch ran no exit hook: nothing has written the window-state file yet.
    assert not window_state_file(desktop).exists()


def test_hidden_window_stays_hidden(server, desktop, start_app):
    server.serve_frontend(body=html("""
      window.__brisquel.invoke("plugin:window|hide", {})
        .then(() => report("hidden", {}), (e) => report("hide-failed", {error: String(e)}));
    """))
    app = start_app()
    app.wait_window()
    server.wait_report("hidden", timeout=30)
    wait_for(lambda: not x11.find_windows(app.display, WINDOW_TITLE), 20, "the window to hide")
    second_launch(start_app)
    hold_still(lambda: x11.find_windows(app.display, WINDOW_TITLE), 2, "the hidden window showing")
    assert app.running()


def test_forwarded_argv_and_removed_cwd(server, desktop, start_app, tmp_path):
    server.serve_frontend(body=html())
    app = start_app()
    app.wait_window()
    monitor = BusMonitor(desktop, desktop.bus_address, tmp_path / "monitor.log")
    try:
        gone = tmp_path / "gone"
        gone.mkdir()
        with open(tmp_path / "removed-cwd.stdout", "wb") as out, \
                open(tmp_path / "removed-cwd.stderr", "wb") as err:
            # The shell leaves the directory and removes it before the program starts in it.
            launcher = subprocess.run(
                ["bash", "-c", 'cd "$1" && rmdir "$1" && exec "$2" first "" "$(printf "b\\xffc")"',
                 "launcher", str(gone), binary()],
                env=desktop.env(), stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=60)
        assert launcher.returncode == 0
        assert (tmp_path / "removed-cwd.stdout").read_bytes() == b""
        assert (tmp_path / "removed-cwd.stderr").read_bytes() == b""
        calls = wait_for(lambda: forwarded_calls(monitor), 20, "the forwarded call to show in the monitor")
    finally:
        monitor.close()
    argv, cwd = calls[0]
    assert argv == [binary(), "first", "", "b%FFc"]
    assert cwd == ""


def test_unparsable_bus_address_stops_start_up(desktop, start_app):
    run = start_app(env={"DBUS_SESSION_BUS_ADDRESS": "this is no address"})
    assert run.wait_exit(30) == STARTUP_FAILURE_STATUS
    assert run.stderr().strip() != ""


def test_parsable_address_without_a_bus_leaves_every_launch_unprotected(server, desktop, start_app):
    server.serve_frontend(body=html())
    env = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + str(desktop.directory / "no-bus-here")}
    first = start_app(env=env)
    first.wait_window()
    second = start_app(env=env)
    wait_for(lambda: len(x11.find_windows(desktop.display, WINDOW_TITLE)) == 2, 30,
             "two windows of two instances")
    assert first.running() and second.running()
    assert first.stderr() == "" and second.stderr() == ""


def test_a_later_entry_of_the_address_list_that_reaches_the_bus_is_used(server, desktop, start_app):
    server.serve_frontend(body=html())
    # The first entry parses but names a transport nobody has; connecting goes on to the next.
    env = {"DBUS_SESSION_BUS_ADDRESS": "nosuch:x=1;" + desktop.bus_address}
    app = start_app(env=env)
    app.wait_window()
    assert owner_pid(desktop) == app.process.pid
    second_launch(start_app, env=env)
    # The hand-over's requests have been carried out once the window has the focus.
    wait_equal(lambda: x11.active_window(app.display), app.window, 20, "the window to get the focus")
    assert app.running()
    wait_equal(lambda: x11.find_windows(desktop.display, WINDOW_TITLE), [app.window], 10, "the one window")


def address_value(path):
    """A path as a bus-address value: every byte outside [-0-9A-Za-z_/.\\*] as %XX."""
    keep = set(b"-_/.\\*abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
    return "".join(chr(byte) if byte in keep else f"%{byte:02X}" for byte in str(path).encode())


@pytest.mark.parametrize("subdirectory", ["", "run time 100% \u00e9"],
                         ids=["plain", "space-percent-non-ascii"])
def test_unset_address_falls_back_to_the_runtime_directory_socket(server, desktop, start_app,
                                                                   tmp_path, subdirectory):
    server.serve_frontend(body=html())
    runtime_dir = desktop.runtime_dir / subdirectory
    runtime_dir.mkdir(mode=0o700, exist_ok=True)
    address = "unix:path=" + address_value(runtime_dir / "bus")
    with open(tmp_path / "runtime-bus.log", "wb") as log:
        bus = subprocess.Popen(["dbus-daemon", f"--config-file={SESSION_BUS_CONFIG}", "--nofork", "--nopidfile",
                                f"--address={address}"],
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        wait_for((runtime_dir / "bus").exists, 20, "the runtime-directory bus socket")
        env = {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": str(runtime_dir)}
        app = start_app(env=env)
        app.wait_window()
        assert not name_has_owner(desktop), "the owner must be on the runtime-directory bus"
        owned = bus_call(desktop, "NameHasOwner", NAME, address=address)
        assert owned.stdout.strip() == "(true,)", owned
        second_launch(start_app, env=env)
        assert app.running()
        assert app.stderr() == ""
    finally:
        bus.terminate()
        bus.wait(10)


def test_name_is_free_after_an_ordinary_quit_and_the_next_launch_owns_it(server, desktop,
                                                                          start_app):
    server.serve_frontend(body=html())
    app = start_app()
    app.wait_window()
    assert owner_pid(desktop) == app.process.pid
    app.close_via_window_manager()
    assert app.wait_exit(30) == 0
    # The name is free once the owner has quit, and the exit event has run the hooks.
    assert not name_has_owner(desktop)
    assert window_state_file(desktop).exists()
    again = start_app()
    again.wait_window()
    assert owner_pid(desktop) == again.process.pid


def test_the_bus_sees_do_not_queue_and_the_release_before_the_owner_leaves(server, desktop, start_app,
                                                                           tmp_path):
    server.serve_frontend(body=html())
    monitor = BusMonitor(desktop, desktop.bus_address, tmp_path / "bus-monitor.log")
    try:
        app = start_app()
        app.wait_window()
        owner = name_owner(desktop)
        app.close_via_window_manager()
        assert app.wait_exit(30) == 0
        monitor.settle()
        messages = monitor.messages()
    finally:
        monitor.close()
    requests = [message.args for message in messages if message.is_call("RequestName", owner)]
    assert requests == [[("string", NAME), ("uint32", "4")]]
    releases = [index for index, message in enumerate(messages) if message.is_call("ReleaseName", owner)]
    assert [messages[index].args for index in releases] == [[("string", NAME)]]
    # The bus names the owner's connection gone once the process has ended; the release came first.
    gone = [index for index, message in enumerate(messages)
            if message.is_signal("NameOwnerChanged") and message.strings() == [owner, owner, ""]]
    assert len(gone) == 1 and releases[0] < gone[0], (releases, gone)


def test_at_exit_the_name_is_released_before_the_window_state_file_is_written(server, desktop,
                                                                               start_app):
    server.serve_frontend(body=html())
    state_file = window_state_file(desktop)
    with HoldingBusProxy(desktop.bus_address, desktop.runtime_dir / "held-bus", b"ReleaseName") as proxy:
        app = start_app(env={"DBUS_SESSION_BUS_ADDRESS": proxy.address})
        app.wait_window()
        assert name_has_owner(desktop)
        app.close_via_window_manager()
        # The release waits for its answer, which the proxy holds back: the file must wait too.
        wait_for(proxy.holding, 30, "the program to send the release of the name")
        hold_still(state_file.exists, 2, "the window-state file written before the release was answered")
        assert app.running()
        proxy.let_go()
        assert app.wait_exit(30) == 0
    assert state_file.exists()
    assert not name_has_owner(desktop)


def test_launch_while_the_name_belongs_to_a_peer_without_the_interface(desktop, start_app):
    holder = hold_name_without_interface(desktop)
    try:
        second_launch(start_app)
        assert holder.poll() is None
    finally:
        holder.terminate()
        holder.wait(10)
