"""Window requests posted from other threads and from the main thread, against a real window
manager. The shell is driven by the test-only program `shell_probe` (the shell with the product's
context and window "main", plus a probe component that runs requests named on its standard input
from a reader thread or on the main thread and prints their results)."""

import os
import queue
import subprocess
import threading

import pytest

from rig import x11
from rig.drag_source import DragSource
from rig.pages import html
from rig.wait import SCALE, WaitTimeout, hold_still, wait_equal, wait_for

PROBE = os.environ.get("BRISQUEL_SHELL_PROBE")
pytestmark = pytest.mark.skipif(not PROBE, reason="BRISQUEL_SHELL_PROBE names the probe (CTest sets it)")


class Probe:
    def __init__(self, desktop, tmp_path):
        self.display = desktop.display
        self.lines = queue.Queue()
        self.seen = []
        self.stderr_path = tmp_path / "shell_probe.stderr"
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([PROBE], env=desktop.env(), stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=err, text=True, bufsize=1,
                                            cwd=tmp_path)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def expect(self, prefix, timeout=20):
        """The rest of the next output line that starts with `prefix` (earlier lines are kept)."""
        for line in self.seen:
            if line.startswith(prefix):
                self.seen.remove(line)
                return line[len(prefix):]
        try:
            while True:
                line = self.lines.get(timeout=timeout * SCALE)
                if line.startswith(prefix):
                    return line[len(prefix):]
                self.seen.append(line)
        except queue.Empty:
            raise WaitTimeout(f"timed out waiting for the probe to print {prefix!r}; it printed "
                              f"{self.seen!r}; stderr: {self.stderr_path.read_text()[-2000:]!r}") from None

    def ask(self, thread, op):
        self.send(f"{thread} {op}")
        return self.expect(f"{op} -> ")

    def window(self):
        return wait_for(lambda: (x11.find_windows(self.display, "^Brisquel$") or [None])[0], 30,
                        'the probe\'s window "main" to be visible')

    def states(self, window):
        return x11.window_property(self.display, window, "_NET_WM_STATE", "32a") or ""

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(10)


@pytest.fixture
def probe(server, desktop, tmp_path):
    server.serve_frontend(body=html(""))
    p = Probe(desktop, tmp_path)
    p.expect("ready", timeout=30)
    yield p
    p.stop()


def test_at_ready_the_window_comes_first_then_the_asset_stores_set_up_then_the_ready_event(probe):
    # The fixture has seen the window-ready line; nothing else came before it.
    assert probe.seen == []
    following = [probe.lines.get(timeout=20 * SCALE) for _ in range(2)]
    assert following == ["asset store set up", "event ready"]


def test_minimise_then_unminimise_and_focus_from_another_thread_restores(probe):
    window = probe.window()
    assert probe.ask("worker", "minimize") == "ok"
    wait_for(lambda: "_NET_WM_STATE_HIDDEN" in probe.states(window), 10, "the window manager to iconify")
    wait_for(lambda: probe.ask("worker", "is_minimized") == "true", 10, "the minimised mark")

    # Back to back from the reader thread: the set-focus request is tested before the deiconify
    # has been reported, so it may do nothing; the window is restored all the same.
    probe.send("worker unminimize;set_focus")
    assert probe.expect("unminimize -> ") == "ok"
    assert probe.expect("set_focus -> ") == "ok"
    wait_for(lambda: "_NET_WM_STATE_HIDDEN" not in probe.states(window), 10, "the window to be restored")
    wait_for(lambda: probe.ask("worker", "is_minimized") == "false", 10, "the minimised mark to clear")


def test_hide_and_show_on_the_main_thread_take_effect_on_a_later_turn(probe):
    window = probe.window()
    # Handled inline, carried out later: the query right after the hide still finds it visible.
    probe.send("main hide;is_visible")
    assert probe.expect("hide -> ") == "ok"
    assert probe.expect("is_visible -> ") == "true"
    wait_for(lambda: not x11.find_windows(probe.display, "^Brisquel$"), 10, "the window to be unmapped")
    assert probe.ask("worker", "is_visible") == "false"

    # Show then set focus: set focus is tested while the window is still hidden, so it does
    # nothing; the window is shown all the same.
    probe.send("main show;is_visible;set_focus")
    assert probe.expect("show -> ") == "ok"
    assert probe.expect("is_visible -> ") == "false"
    assert probe.expect("set_focus -> ") == "ok"
    assert probe.window() == window
    assert probe.ask("worker", "is_visible") == "true"


def test_set_focus_does_nothing_to_a_hidden_or_minimised_window(probe):
    window = probe.window()
    # Minimised: raising it would restore it, so set focus is not carried out.
    assert probe.ask("worker", "minimize") == "ok"
    wait_for(lambda: probe.ask("worker", "is_minimized") == "true", 10, "the minimised mark")
    assert probe.ask("worker", "set_focus") == "ok"
    # The query after it is answered once the set focus has been handled; the settled one once every
    # windowing request queued by then has run, so a raise would now be on its way to the window
    # manager.
    assert probe.ask("worker", "is_minimized") == "true"
    assert probe.ask("settled", "is_minimized") == "true"
    hold_still(lambda: "_NET_WM_STATE_HIDDEN" not in probe.states(window), 1, "the minimised window's restore")

    # Hidden: presenting it would show it.
    assert probe.ask("worker", "unminimize") == "ok"
    wait_for(lambda: probe.ask("worker", "is_minimized") == "false", 10, "the minimised mark to clear")
    assert probe.ask("worker", "hide") == "ok"
    wait_for(lambda: probe.ask("worker", "is_visible") == "false", 10, "the window to be hidden")
    assert probe.ask("worker", "set_focus") == "ok"
    assert probe.ask("worker", "is_visible") == "false"
    # A present would have shown it by now: GTK shows a hidden window inside the present call.
    assert probe.ask("settled", "is_visible") == "false"
    assert not x11.find_windows(probe.display, "^Brisquel$")


@pytest.mark.no_focus_on_map
def test_show_and_set_focus_handled_on_one_turn_show_a_hidden_window_without_focusing_it(probe, desktop):
    window = probe.window()
    # Another program's window holds the focus while ours is hidden.
    other = DragSource(desktop, "another program", [])
    try:
        other.wait_line("shown")
        other_window = wait_for(lambda: x11.find_windows(probe.display, "^another program$"), 10,
                                "the other program's window")[0]
        assert desktop.run("xdotool", "windowactivate", str(other_window)).returncode == 0
        wait_equal(lambda: x11.active_window(probe.display), other_window, 10, "the other window to get the focus")
        assert probe.ask("worker", "hide") == "ok"
        wait_for(lambda: not x11.find_windows(probe.display, "^Brisquel$"), 10, "the window to be unmapped")

        # Set focus is tested when it is handled, right after the show, which takes effect only on
        # a later turn: the window is still hidden then, so it is shown and not focused.
        probe.send("main show;set_focus")
        assert probe.expect("show -> ") == "ok"
        assert probe.expect("set_focus -> ") == "ok"
        assert probe.window() == window
        # Every windowing request queued by the line has run: a present would now be on its way.
        assert probe.ask("settled", "is_visible") == "true"
        hold_still(lambda: x11.active_window(probe.display) == window, 3, "the shown window taking the focus")

        # The same request for the window now shown focuses it.
        assert probe.ask("worker", "set_focus") == "ok"
        wait_equal(lambda: x11.active_window(probe.display), window, 10, "the window to get the focus")
    finally:
        other.stop()


def test_is_maximised_answers_false_until_the_window_manager_reports_the_maximise(probe):
    window = probe.window()
    # Asked right after the maximise, before the window manager has reported anything: on the
    # main thread both are handled inline, and the maximise only starts on a later turn.
    probe.send("main maximize;is_maximized")
    assert probe.expect("maximize -> ") == "ok"
    assert probe.expect("is_maximized -> ") == "false"
    wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in probe.states(window), 10,
             "the window manager to maximise the window")
    wait_for(lambda: probe.ask("worker", "is_maximized") == "true", 10, "the maximised mark")
    assert probe.ask("main", "is_resizable") == "true"


def test_maximising_a_window_that_is_not_resizable_leaves_it_not_resizable(probe):
    # The maximise runs in three idle steps, one per main-loop turn: make the window resizable,
    # maximise, restore the flag. A plain maximise would never touch the flag; steps taken in one
    # go would ask for the maximise before GTK, on a turn of its own, has sent the relaxed size
    # hints. (Even one turn in between does not always suffice for openbox, which refuses to
    # maximise under hints that forbid resizing, so whether the window ends maximised is not
    # asserted here.)
    probe.window()

    def resizable_change():
        flag, _, turn = probe.expect("resizable ", timeout=10).split()
        return flag, int(turn)

    assert probe.ask("main", "make_unresizable") == "ok"
    assert resizable_change()[0] == "false"
    assert probe.ask("worker", "maximize") == "ok"
    made_resizable, first_turn = resizable_change()
    restored, last_turn = resizable_change()
    assert (made_resizable, restored) == ("true", "false")
    assert last_turn - first_turn >= 2, "the maximise step needs a turn of its own between the two"
    assert probe.ask("main", "is_resizable") == "false"


def test_start_dragging_moves_the_window_with_the_pointer_until_the_button_is_released(probe):
    window = probe.window()
    start = x11.geometry(probe.display, window)

    def place():
        g = x11.geometry(probe.display, window)
        return g.x, g.y

    x, y = start.x + 200, start.y + 200
    x11.move_pointer(probe.display, x, y)
    x11.press(probe.display, 1)
    # As a page does on a drag region: asked for once the press has reached the window.
    assert probe.expect("button-press ") == "1"
    assert probe.ask("worker", "start_dragging") == "ok"
    # Once the windowing request has run, the window manager has been asked to move the window
    # from where the pointer is.
    assert probe.ask("settled", "is_visible") == "true"
    for step in range(1, 11):
        x11.move_pointer(probe.display, x + 10 * step, y + 5 * step)
    x11.release(probe.display, 1)
    moved = (start.x + 100, start.y + 50)
    wait_equal(place, moved, 10, "the window's place after the drag")

    # The release of button 1 ended the move: the window no longer follows the pointer.
    x11.move_pointer(probe.display, x + 300, y + 200)
    hold_still(lambda: place() != moved, 1, "the window following the pointer after the release")


def test_geometry_answers_are_physical_pixels_of_the_live_window(probe):
    window = probe.window()
    assert probe.ask("worker", "set_size 1001 801") == "ok"
    wait_for(lambda: probe.ask("worker", "inner_size") == "1001x801", 10, "the new inner size")
    geometry = x11.geometry(probe.display, window)
    assert (geometry.width, geometry.height) == (1001, 801)
    assert probe.ask("worker", "monitors") == "0,0+1920x1080 "


def test_full_screen_is_answered_from_the_setting_at_once_and_the_window_follows(probe):
    window = probe.window()
    # Answered from the setting, before the window manager has acted.
    probe.send("worker set_fullscreen 1;is_fullscreen")
    assert probe.expect("set_fullscreen 1 -> ") == "ok"
    assert probe.expect("is_fullscreen -> ") == "true"
    wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in probe.states(window), 10, "the window to go full screen")

    probe.send("worker set_fullscreen 0;is_fullscreen")
    assert probe.expect("set_fullscreen 0 -> ") == "ok"
    assert probe.expect("is_fullscreen -> ") == "false"
    wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" not in probe.states(window), 10, "the window to leave full screen")


def test_closing_the_only_window_runs_the_listeners_and_then_the_exit_request(probe):
    probe.window()
    assert probe.ask("worker", "prevent_exit 1") == "ok"
    assert probe.ask("worker", "close") == "ok"
    # The window's listener first, then the run-event hooks, then the exit request.
    assert probe.expect("listener close-requested", timeout=10) == ""
    assert probe.expect("event close-requested", timeout=10) == ""
    assert probe.expect("event exit-requested", timeout=10) == ""
    wait_for(lambda: not x11.find_windows(probe.display, "^Brisquel$"), 10, "the window to be destroyed")

    # The exit was prevented, so the loop still runs: requests for the closed window change
    # nothing, actions succeed, queries get no answer; a second close asks no listener again.
    assert probe.ask("worker", "minimize") == "ok"
    assert probe.ask("worker", "close") == "ok"
    assert probe.ask("worker", "is_maximized") == "error: failed to receive message from webview"
    assert probe.ask("settled", "inner_size") == "error: failed to receive message from webview"
    assert not [line for line in probe.seen if "close-requested" in line]

    probe.send("main quit")
    assert probe.expect("event exit", timeout=10) == ""
    # Once the loop has ended nothing can be posted any more.
    assert probe.expect("after-exit minimize -> ", timeout=10) == "error: failed to send message to the webview"
    assert probe.process.wait(10 * SCALE) == 0


def test_closing_without_a_veto_ends_the_loop_with_status_0(probe):
    window = probe.window()
    x11.close_via_window_manager(probe.display, window)
    assert probe.expect("listener close-requested", timeout=10) == ""
    assert probe.expect("event exit-requested", timeout=10) == ""
    assert probe.expect("event exit", timeout=10) == ""
    assert probe.process.wait(10 * SCALE) == 0


def test_a_close_posted_on_the_main_thread_waits_for_a_later_turn(probe):
    probe.window()
    assert probe.ask("main", "prevent_exit 1") == "ok"
    # The query after it is handled inline, before the queued close: the window is still there.
    probe.send("main close;is_visible")
    assert probe.expect("close -> ") == "ok"
    assert probe.expect("is_visible -> ") == "true"
    assert probe.expect("listener close-requested", timeout=10) == ""
    wait_for(lambda: not x11.find_windows(probe.display, "^Brisquel$"), 10, "the window to be destroyed")


def test_a_listener_added_on_the_main_thread_during_close_handling_is_queued(probe):
    # Close-requested handling holds the window's listener lock while it calls the listeners; a
    # listener added from there waits in the queue instead of taking that lock again.
    probe.window()
    assert probe.ask("worker", "listen_while_closing 1") == "ok"
    assert probe.ask("worker", "close") == "ok"
    assert probe.expect("listener close-requested", timeout=10) == ""
    assert probe.expect("add_event_listener -> ", timeout=10) == "ok"
    assert probe.expect("event close-requested", timeout=10) == ""
    assert probe.expect("event exit-requested", timeout=10) == ""
    assert probe.process.wait(10 * SCALE) == 0


def test_a_vetoed_close_leaves_the_window_open(probe):
    window = probe.window()
    assert probe.ask("worker", "veto_close 1") == "ok"
    assert probe.ask("worker", "close") == "ok"
    assert probe.expect("listener close-requested", timeout=10) == ""
    assert probe.expect("event close-requested", timeout=10) == ""
    # Requests still reach the window: it was not closed.
    assert probe.ask("worker", "is_visible") == "true"
    assert probe.window() == window
    assert "event exit-requested" not in probe.seen

    # Without the veto the same request closes it.
    assert probe.ask("worker", "veto_close 0") == "ok"
    assert probe.ask("worker", "close") == "ok"
    assert probe.expect("event exit-requested", timeout=10) == ""
    assert probe.process.wait(10 * SCALE) == 0
