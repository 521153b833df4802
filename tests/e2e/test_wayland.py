"""The program on a Wayland compositor (a headless weston, no X display): the window comes up at
its defined size without a title bar of its own, and the size it ends with is the one kept."""

import json

import pytest

from rig import product
from rig.desktop import WaylandDesktop
from rig.pages import html
from rig.wait import wait_equal

# Reports the viewport at load and at every resize, then, once the test serves /close, asks the
# shell to close the window.
PAGE = html("""
const viewport = () => ({width: window.innerWidth, height: window.innerHeight});
report('viewport', viewport());
window.addEventListener('resize', () => report('viewport', viewport()));
async function poll() {
  const answer = await fetch('/close', {cache: 'no-store'});
  if (!answer.ok)
    return setTimeout(poll, 200);
  try {
    await window.__brisquel.invoke('plugin:window|close', {});
  } catch (error) {
    report('close-refused', {error: String(error)});
  }
}
poll();
""")


@pytest.fixture
def desktop(tmp_path, test_host):
    """This file's session is a Wayland one; `start_app` starts the program in it."""
    session = WaylandDesktop(tmp_path / "desktop")
    yield session
    session.close()


def last_viewport(server):
    sizes = [(r["width"], r["height"]) for r in server.reports() if r["kind"] == "viewport"]
    return sizes[-1] if sizes else None


def test_the_window_has_its_defined_size_and_keeps_it_through_the_close_command(server, desktop,
                                                                               start_app):
    server.serve_frontend(body=PAGE)
    app = start_app()
    wait_equal(lambda: last_viewport(server), (product.WIDTH, product.HEIGHT), 30,
               "the page's viewport at the window's defined size")
    server.route("/close", body="close")
    assert app.wait_exit(30, "the program to exit after the page's close command") == 0
    assert not [r for r in server.reports() if r["kind"] == "close-refused"]
    # A headless weston has no seat, so GTK warns about the missing keyboard; nothing else.
    others = [line for line in app.stderr().splitlines()
              if line.strip() and "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)'" not in line]
    assert others == [], app.stderr()
    main = json.loads(product.window_state_file(desktop).read_text())["main"]
    assert (main["width"], main["height"], main["decorated"]) == \
        (product.WIDTH, product.HEIGHT, False)
