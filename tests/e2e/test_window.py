"""Window "main" and the desktop: the frame it asks for, its icon's pixels, closing it through
the window manager."""

import re
from pathlib import Path

from rig import x11
from rig.pages import html

ICON_SOURCE = Path(__file__).resolve().parents[2] / "config" / "window_icon_data.inc"


def compiled_in_icon_argb():
    """The compiled-in 32 x 32 RGBA icon as the ARGB cardinals X expects in _NET_WM_ICON."""
    data = [int(v, 16) for v in re.findall(r"0x([0-9a-fA-F]{2})", ICON_SOURCE.read_text())]
    assert len(data) == 32 * 32 * 4, "the icon source is not a 32 x 32 RGBA image"
    return [(a << 24) | (r << 16) | (g << 8) | b
            for r, g, b, a in zip(data[0::4], data[1::4], data[2::4], data[3::4])]


def test_window_asks_for_no_decorations_and_carries_the_compiled_in_icon(
        server, start_app, desktop):
    server.serve_frontend(body=html("report('loaded');"))
    window = start_app().wait_window()
    # openbox drawing no frame could come from its own rules; the window's own request is what
    # every window manager reads.
    hints = x11.cardinals(x11.window_property(desktop.display, window, "_MOTIF_WM_HINTS"))
    assert hints is not None, "no _MOTIF_WM_HINTS: the window asks for the default frame"
    flags, _functions, decorations = hints[:3]
    assert flags & 2 and decorations == 0, f"decorations requested: {hints}"
    # Exactly the one 32 x 32 image, pixel for pixel (a swapped channel order shows here).
    icon = x11.cardinals(x11.window_property(desktop.display, window, "_NET_WM_ICON"))
    assert icon is not None, "the window has no _NET_WM_ICON"
    assert icon[:2] == [32, 32]
    assert icon[2:] == compiled_in_icon_argb()
    server.wait_report("loaded")


def test_closing_through_the_window_manager_exits_with_status_0_and_says_nothing(
        server, start_app):
    server.serve_frontend(body=html("report('loaded');"))
    app = start_app()
    app.wait_window()
    server.wait_report("loaded", timeout=30)
    app.close_via_window_manager()
    assert app.wait_exit(20, "the program to exit after the window manager closed its window") == 0
    assert app.stderr() == ""
