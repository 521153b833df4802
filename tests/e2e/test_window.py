"""Window "main" as the desktop sees it: title, frame, size and place, icon, background, closing."""

import re
from pathlib import Path

from rig import x11
from rig.pages import html
from rig.product import BACKGROUND, HEIGHT, TITLE, WIDTH
from rig.server import Page
from rig.wait import wait_equal

ICON_SOURCE = Path(__file__).resolve().parents[2] / "config" / "window_icon_data.inc"

# A page that paints itself red once it arrives: tells the web view's own background from the page.
RED_PAGE = html(body="", head="<style>html,body{margin:0;height:100%;background:#ff0000}</style>")


def compiled_in_icon_argb():
    """The compiled-in 32 x 32 RGBA icon as the ARGB cardinals X expects in _NET_WM_ICON."""
    data = [int(v, 16) for v in re.findall(r"0x([0-9a-fA-F]{2})", ICON_SOURCE.read_text())]
    assert len(data) == 32 * 32 * 4, "the icon source is not a 32 x 32 RGBA image"
    return [(a << 24) | (r << 16) | (g << 8) | b
            for r, g, b, a in zip(data[0::4], data[1::4], data[2::4], data[3::4])]


def test_window_has_title_no_frame_and_the_centred_size(server, start_app, desktop):
    server.serve_frontend(body=RED_PAGE)
    app = start_app()
    window = app.wait_window()

    assert x11.window_title(desktop.display, window) == TITLE
    hints = x11.cardinals(x11.window_property(desktop.display, window, "_MOTIF_WM_HINTS"))
    assert hints is not None, "no _MOTIF_WM_HINTS: the window asks for the default frame"
    flags, _functions, decorations = hints[:3]
    assert flags & 2 and decorations == 0, f"decorations requested: {hints}"
    # openbox agrees: it draws no frame around the window.
    wait_equal(lambda: x11.cardinals(x11.window_property(desktop.display, window,
                                                         "_NET_FRAME_EXTENTS")),
               [0, 0, 0, 0], 10, "the frame extents openbox gives the window")

    area = x11.cardinals(x11.root_property(desktop.display, "_NET_WORKAREA"))[:4]
    expected = (area[0] + (area[2] - WIDTH) // 2, area[1] + (area[3] - HEIGHT) // 2, WIDTH, HEIGHT)
    wait_equal(lambda: tuple(vars(app.geometry()).values()), expected, 10,
               "the window's position and inner size (x, y, width, height)")


def test_window_icon_is_the_compiled_in_32x32_image(server, start_app, desktop):
    server.serve_frontend(body=RED_PAGE)
    app = start_app()
    window = app.wait_window()
    icon = x11.cardinals(x11.window_property(desktop.display, window, "_NET_WM_ICON"))
    assert icon is not None, "the window has no _NET_WM_ICON"
    assert icon[:2] == [32, 32]
    assert icon[2:] == compiled_in_icon_argb()


def test_background_is_brand_blue_until_the_page_paints(server, start_app, desktop, tmp_path):
    server.serve_frontend(Page(body=RED_PAGE, delay=120))
    app = start_app()
    app.wait_window()
    server.wait_request("/", what="the program to request the frontend page")
    area = app.geometry()

    def window_colours(name):
        return x11.Screenshot(desktop.display, tmp_path / f"{name}.png").colours(area)

    wait_equal(lambda: window_colours("before-page"), {BACKGROUND}, 20,
               "the colours of the window while its page is held back")
    server.release()
    wait_equal(lambda: window_colours("after-page"), {(255, 0, 0)}, 30,
               "the colours of the window once the red page has arrived")


def test_closing_through_the_window_manager_exits_with_status_0(server, start_app):
    server.serve_frontend(body=html("report('loaded');"))
    app = start_app()
    app.wait_window()
    server.wait_report("loaded", timeout=30)
    app.close_via_window_manager()
    assert app.wait_exit(20, "the program to exit after the window manager closed its window") == 0
    assert app.stderr() == ""



def test_page_closing_itself_leaves_the_window_open_on_its_background(
        server, start_app, desktop, tmp_path):
    server.serve_frontend(body=RED_PAGE.replace(
        "</body>", "<script>report('painted'); setTimeout(() => window.close(), 500);</script></body>"))
    app = start_app()
    app.wait_window()
    server.wait_report("painted")
    area = app.geometry()
    wait_equal(lambda: x11.Screenshot(desktop.display, tmp_path / "closed.png").colours(area),
               {BACKGROUND}, 20, "the colours of the window after its page closed itself")
    assert app.running() and x11.find_windows(desktop.display, f"^{TITLE}$") == [app.window]
    app.close_via_window_manager()
    assert app.wait_exit(20, "the program to exit after the window manager closed its window") == 0
