"""Window geometry kept across runs in the window-state file: restored at start, written at exit."""

import json
import os
import signal
import stat
import subprocess

import pytest

from rig import product, x11
from rig.desktop import SCREEN
from rig.pages import html
from rig.wait import wait_equal, wait_for

CENTRED = ((SCREEN[0] - product.WIDTH) // 2, (SCREEN[1] - product.HEIGHT) // 2)
# Saved sizes stay at or above the window's minimum size (900 x 600), which the window keeps.
KEYS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
        "fullscreen"]


def record(width, height, x, y, prev_x=0, prev_y=0, maximized=False, visible=True,
           decorated=False, fullscreen=False):
    return dict(zip(KEYS, [width, height, x, y, prev_x, prev_y, maximized, visible, decorated,
                           fullscreen]))


def write_state(desktop, entries, text=None):
    path = product.window_state_file(desktop)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(entries, indent=2) if text is None else text)
    return path


def inner_area(app):
    g = app.geometry()
    return (g.x, g.y, g.width, g.height)


def net_wm_state(app):
    return x11.window_property(app.display, app.window, "_NET_WM_STATE", "32a") or ""


def start_and_load(server, start_app, env=None):
    """Starts the program and waits until its window shows the loaded page."""
    app = start_app(env=env)
    app.wait_window()
    server.wait_report("loaded")
    return app


def close_and_wait(app):
    app.close_via_window_manager()
    assert app.wait_exit(30, "the program to exit after its window was closed") == 0


def saved_entries(desktop):
    text = product.window_state_file(desktop).read_text()
    # The program's own layout: a two-space indent, keys in field order, no final newline.
    entries = json.loads(text)
    assert text == json.dumps(entries, indent=2)
    return entries


def test_first_run_centres_the_window_and_writes_its_geometry_at_close(server, start_app,
                                                                        desktop):
    server.serve_frontend(body=html("report('loaded');"))
    app = start_and_load(server, start_app)
    wait_equal(lambda: inner_area(app), (*CENTRED, product.WIDTH, product.HEIGHT), 20,
               "the centred window")
    assert not product.window_state_file(desktop).exists(), "nothing is written before the exit"
    close_and_wait(app)
    entries = saved_entries(desktop)
    assert list(entries) == ["main"]
    main = entries["main"]
    assert list(main) == KEYS
    assert {k: main[k] for k in KEYS if k not in ("prev_x", "prev_y")} == \
        {k: v for k, v in record(product.WIDTH, product.HEIGHT, *CENTRED).items()
         if k not in ("prev_x", "prev_y")}


def test_second_run_restores_size_and_position(server, start_app, desktop):
    server.serve_frontend(body=html("report('loaded');"))
    write_state(desktop, {"main": record(900, 600, 100, 150, 100, 150)})
    app = start_and_load(server, start_app)
    wait_equal(lambda: inner_area(app), (100, 150, 900, 600), 20, "the restored window")
    close_and_wait(app)
    main = saved_entries(desktop)["main"]
    assert (main["x"], main["y"], main["width"], main["height"]) == (100, 150, 900, 600)


def test_maximised_entry_is_placed_sized_and_maximised(server, start_app, desktop):
    server.serve_frontend(body=html("report('loaded');"))
    write_state(desktop, {"main": record(1000, 700, 0, 0, 400, 300, maximized=True)})
    app = start_and_load(server, start_app)
    wait_for(lambda: "MAXIMIZED_VERT" in net_wm_state(app) and "MAXIMIZED_HORZ" in net_wm_state(app),
             20, "the window to be maximised")
    wait_equal(lambda: inner_area(app), (0, 0, *SCREEN), 20, "the maximised window's area")
    # Taking the maximisation back shows where and how large the window was placed before it.
    desktop.run("wmctrl", "-i", "-r", hex(app.window), "-b", "remove,maximized_vert,maximized_horz")
    wait_equal(lambda: inner_area(app), (400, 300, 1000, 700), 20, "the window after unmaximising")


def test_entry_that_is_not_visible_leaves_the_window_as_created(server, start_app, desktop):
    server.serve_frontend(body=html("report('loaded');"))
    write_state(desktop, {"main": record(1000, 650, 60, 70, visible=False)})
    app = start_and_load(server, start_app)
    # The window is shown because its definition says so; the rest of the entry still applies.
    wait_equal(lambda: inner_area(app), (60, 70, 1000, 650), 20, "the restored window")
    close_and_wait(app)
    assert saved_entries(desktop)["main"]["visible"] is True


def test_decorated_entry_gives_the_window_native_decorations(server, start_app, desktop):
    server.serve_frontend(body=html("report('loaded');"))
    write_state(desktop, {"main": record(1000, 700, 200, 200, decorated=True)})
    app = start_and_load(server, start_app)

    def frame():
        extents = x11.cardinals(x11.window_property(app.display, app.window,
                                                    "_NET_FRAME_EXTENTS"))
        return extents and any(extents)
    wait_for(frame, 20, "the window manager's frame around the window")
    close_and_wait(app)
    assert saved_entries(desktop)["main"]["decorated"] is True


def test_invalid_file_counts_as_none_and_is_replaced_at_exit(server, start_app, desktop):
    server.serve_frontend(body=html("report('loaded');"))
    write_state(desktop, None, text='{"main": [900, 600, 100, 150, 100, 150, false, true, false]}')
    app = start_and_load(server, start_app)
    wait_equal(lambda: inner_area(app), (*CENTRED, product.WIDTH, product.HEIGHT), 20,
               "the centred window")
    close_and_wait(app)
    main = saved_entries(desktop)["main"]
    assert (main["width"], main["height"]) == (product.WIDTH, product.HEIGHT)


def test_unwritable_directory_keeps_the_old_file_and_exit_status(server, start_app, desktop):
    server.serve_frontend(body=html("report('loaded');"))
    old = '{"main": [900, 600, 100, 150, 100, 150, false, true, false, false]}'
    path = write_state(desktop, None, text=old)
    directory = str(path.parent)
    # The test runs as root of its own mount namespace (the machine's root, or an ordinary user
    # mapped to root in a user namespace): a read-only bind mount is what makes the directory
    # unwritable for it.
    subprocess.run(["mount", "--bind", directory, directory], check=True)
    try:
        subprocess.run(["mount", "-o", "remount,bind,ro", directory], check=True)
        app = start_and_load(server, start_app)
        wait_equal(lambda: inner_area(app), (100, 150, 900, 600), 20, "the restored window")
        close_and_wait(app)
        assert path.read_text() == old
        assert app.stderr() == ""
    finally:
        subprocess.run(["umount", directory], check=True)


@pytest.mark.parametrize("node", ["fifo", "endless device"])
def test_state_path_that_is_no_regular_file_is_read_as_none_and_left_alone(server, start_app,
                                                                            desktop, node):
    """A FIFO nobody writes to, or a link to an endless device: the window still comes up
    centred, the close still exits 0, and the node is what it was, with nothing made beside it."""
    server.serve_frontend(body=html("report('loaded');"))
    path = product.window_state_file(desktop)
    path.parent.mkdir(parents=True, exist_ok=True)
    zero = path.parent / "zero"
    if node == "fifo":
        os.mkfifo(path)
    else:
        # The machine's /dev/zero, seen through a bind mount of the test's own namespace: the link
        # leads to the mount point, which no rename can replace, so a faulty save could never
        # reach the node in /dev.
        zero.touch()
        subprocess.run(["mount", "--bind", "/dev/zero", str(zero)], check=True)
        path.symlink_to("zero")
    names = sorted(os.listdir(path.parent))
    try:
        app = start_and_load(server, start_app)
        wait_equal(lambda: inner_area(app), (*CENTRED, product.WIDTH, product.HEIGHT), 20,
                   "the centred window")
        close_and_wait(app)
        assert app.stderr() == ""
        if node == "fifo":
            assert stat.S_ISFIFO(os.lstat(path).st_mode)
        else:
            assert os.readlink(path) == "zero"
            assert stat.S_ISCHR(os.stat(zero).st_mode)
        assert sorted(os.listdir(path.parent)) == names
    finally:
        if node != "fifo":
            subprocess.run(["umount", str(zero)], check=True)


@pytest.mark.parametrize("existing", [None, '{"main":[900,600,100,150,100,150,false,true,false,false]}'],
                         ids=["no file", "old file"])
def test_sigterm_writes_nothing(server, start_app, desktop, existing):
    server.serve_frontend(body=html("report('loaded');"))
    path = product.window_state_file(desktop)
    if existing is not None:
        write_state(desktop, None, text=existing)
    app = start_and_load(server, start_app)
    desktop.run("xdotool", "windowmove", str(app.window), "30", "40")
    wait_equal(lambda: inner_area(app)[:2], (30, 40), 20, "the moved window")
    app.process.send_signal(signal.SIGTERM)
    assert app.wait_exit(20) == -signal.SIGTERM
    if existing is None:
        assert not path.exists()
    else:
        assert path.read_text() == existing


# Twice the rig's usual screen, so that the window at scale 2 has the same room as at scale 1.
@pytest.mark.screen(2 * SCREEN[0], 2 * SCREEN[1])
def test_geometry_is_kept_in_physical_pixels_at_scale_two(server, start_app, desktop):
    """At scale 2 the file holds X pixels, twice GTK's logical ones, and a restart puts the window
    back at the same place and the same logical size."""
    server.serve_frontend(body=html("report('loaded');"))
    scaled = {"GDK_SCALE": "2"}
    app = start_and_load(server, start_app, scaled)
    # The first run centres the definition's logical size on the logical screen.
    wait_equal(lambda: inner_area(app), (2 * CENTRED[0], 2 * CENTRED[1], 2 * product.WIDTH,
                                         2 * product.HEIGHT), 20, "the centred window at scale 2")
    # A place whose corners all lie beyond the first 1920 x 1080 pixels, so that the restore finds
    # it on the monitor only when the monitor is measured in X pixels too; the size is the
    # window's minimum, 900 x 600 logical.
    placed = (2000, 900, 1800, 1200)
    desktop.run("xdotool", "windowsize", str(app.window), str(placed[2]), str(placed[3]))
    desktop.run("xdotool", "windowmove", str(app.window), str(placed[0]), str(placed[1]))
    wait_equal(lambda: inner_area(app), placed, 20, "the moved and resized window")
    close_and_wait(app)
    main = saved_entries(desktop)["main"]
    assert (main["x"], main["y"], main["width"], main["height"]) == placed

    app = start_and_load(server, start_app, scaled)
    wait_equal(lambda: inner_area(app), placed, 20, "the restored window at scale 2")
    close_and_wait(app)
    main = saved_entries(desktop)["main"]
    assert (main["x"], main["y"], main["width"], main["height"]) == placed
