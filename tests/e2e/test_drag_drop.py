"""Drags onto the web view: the page's own drags and a link from outside reach the page, files do not."""

import struct
import zlib

import pytest

from rig import x11
from rig.drag_source import DragSource
from rig.pages import html
from rig.server import Page
from rig.wait import hold_still, wait_for

SOURCE_TITLE = "drag source"


def png(size, rgb):
    """A square image of one colour, built by hand (the rig has no image library)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + bytes(rgb) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


LINKED = "https://www.varnolux.com/linked"

# Each drag's reports carry the id of what was dragged ("outside" for another program's drag):
# start-<id> when the page starts it, over-<id> at its first dragover on the zone, drop-<id> with
# what the zone's drop handler read from it.
PAGE = html(
    """
    let current = 'outside';
    let over = false;
    document.addEventListener('dragstart', (e) => {
      current = e.target.id || 'unknown';
      if (current === 'text') e.dataTransfer.setData('text/plain', 'plain words');
      report('start-' + current);
    });
    const zone = document.getElementById('zone');
    zone.addEventListener('dragenter', (e) => e.preventDefault());
    zone.addEventListener('dragover', (e) => {
      e.preventDefault();
      if (!over) report('over-' + current, {types: [...e.dataTransfer.types]});
      over = true;
    });
    zone.addEventListener('drop', (e) => {
      e.preventDefault();
      report('drop-' + current, {uris: e.dataTransfer.getData('text/uri-list'),
                                 html: e.dataTransfer.getData('text/html'),
                                 text: e.dataTransfer.getData('text/plain'),
                                 files: [...e.dataTransfer.files].map((f) => f.name)});
      current = 'outside';
      over = false;
    });
    const centre = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
    };
    window.addEventListener('load', () => report('ready', {
      link: centre('link'), image: centre('image'), text: centre('text'), zone: centre('zone')}));
    """,
    body=f"""
    <a id="link" href="{LINKED}" style="position:fixed;left:40px;top:40px;font-size:40px">a link</a>
    <img id="image" src="/square.png" width="80" height="80" style="position:fixed;left:40px;top:140px">
    <div id="text" draggable="true"
         style="position:fixed;left:40px;top:260px;width:160px;height:60px;background:#cde">words</div>
    <div id="zone" style="position:fixed;left:500px;top:150px;width:500px;height:400px;background:#eed">
    </div>
    """,
    head="<style>body{margin:0;background:#fff}</style>")


@pytest.fixture
def page(server, start_app):
    """The program showing PAGE; returns (app, positions of the page's items in root coordinates)."""
    server.serve_frontend(body=PAGE)
    server.route("/square.png", Page(body=png(80, (200, 40, 40)), content_type="image/png"))
    app = start_app()
    app.wait_window()
    ready = server.wait_report("ready", what="the page and its image to load")
    area = app.geometry()
    return app, {name: (area.x + ready[name][0], area.y + ready[name][1])
                 for name in ("link", "image", "text", "zone")}


def seen(server, kind):
    return next((r for r in server.reports() if r["kind"] == kind), None)


class PointerPath:
    """Moves the pointer from `start` to `end` a few pixels at a time, then circles around `end`.

    Drags start and cross windows on the engine's and the toolkit's own time, and the engine
    starts a link drag only 40 pixels away from where the button went down; each small move
    gives them another motion event to act on.
    """

    def __init__(self, display, start, end, step=4):
        self.display = display
        distance = max(abs(end[0] - start[0]), abs(end[1] - start[1]))
        count = max(distance // step, 1)
        self._points = [(start[0] + (end[0] - start[0]) * i // count,
                         start[1] + (end[1] - start[1]) * i // count) for i in range(1, count + 1)]
        self._end = end
        self._moves = 0

    def _next(self):
        if self._moves < len(self._points):
            point = self._points[self._moves]
        else:
            turn = self._moves - len(self._points)
            point = (self._end[0] + (turn % 7) * 2, self._end[1] + (turn % 5) * 2)
        self._moves += 1
        return point

    def move_until(self, condition, what, timeout=20):
        def moved_or_done():
            if condition():
                return True
            x11.move_pointer(self.display, *self._next())
            return False
        wait_for(moved_or_done, timeout, what, interval=0.02)


@pytest.mark.parametrize("item", ["link", "image", "text"])
def test_a_drag_inside_the_page_reaches_the_pages_drop_handler(server, page, item):
    app, at = page
    display = app.display
    x11.move_pointer(display, *at[item])
    x11.press(display, 1)
    try:
        path = PointerPath(display, at[item], at["zone"])
        path.move_until(lambda: seen(server, f"start-{item}"), f"the page to start dragging the {item}")
        path.move_until(lambda: seen(server, f"over-{item}"), f"the {item} to be dragged over the drop zone")
    finally:
        x11.release(display, 1)
    drop = server.wait_report(f"drop-{item}", what=f"the page's drop handler to get the {item}")
    if item == "link":
        assert drop["uris"] == LINKED
    elif item == "image":
        assert drop["uris"].endswith("/square.png")
    else:
        assert (drop["text"], drop["uris"]) == ("plain words", "")
    assert drop["files"] == []


def drag_in_from_outside(server, app, desktop, zone, uris, first_answer_after=None):
    """Drags `uris` from another program's window onto the drop zone; returns the source.

    The drop follows once the page has seen the drag over the zone; with `first_answer_after`,
    that is before the source has answered the first request for the addresses."""
    source = DragSource(desktop, SOURCE_TITLE, uris, first_answer_after)
    source.wait_line("shown")
    window = wait_for(lambda: x11.find_windows(desktop.display, f"^{SOURCE_TITLE}$"), 20,
                      "the drag source's window")[0]
    area = x11.geometry(desktop.display, window)
    start = (area.x + area.width // 2, area.y + area.height // 2)
    x11.move_pointer(desktop.display, *start)
    x11.press(desktop.display, 1)
    try:
        PointerPath(desktop.display, start, zone, step=20).move_until(
            lambda: seen(server, "over-outside"), "the page to see the drag over its drop zone")
    finally:
        x11.release(desktop.display, 1)
    if first_answer_after:
        assert "asked" in source.lines, "the source never delayed an answer"
        assert not [line for line in source.lines if line.startswith("ended")], \
            "the drag ended before the delayed answer"
    return source


# What a file manager offers: a file of this machine, a file of another machine (a network share),
# that one together with a link.
DRAGGED_FILES = {
    "local": lambda path: [path.as_uri()],
    "another host": lambda path: [f"file://another-host{path}"],
    "another host and a link": lambda path: [f"file://another-host{path}", "https://other.varnolux.com/x"],
}


@pytest.mark.parametrize("offered", DRAGGED_FILES)
def test_a_file_dragged_in_from_another_program_never_reaches_the_page(
        server, page, desktop, tmp_path, offered):
    app, at = page
    dropped = tmp_path / "dropped file.txt"
    dropped.write_text("content\n")
    source = drag_in_from_outside(server, app, desktop, at["zone"], DRAGGED_FILES[offered](dropped))
    try:
        # The shell finishes the drop as done, and keeps it from the page: neither its addresses
        # nor the markup the engine would make of them.
        assert source.wait_line("ended") == "ended succeeded"
        hold_still(lambda: seen(server, "drop-outside"), 3, "the page getting the dropped file")
    finally:
        source.stop()
    assert app.running()


def test_a_link_dragged_in_from_another_program_reaches_the_page(server, page, desktop):
    app, at = page
    link = "https://other.varnolux.com/from-outside"
    source = drag_in_from_outside(server, app, desktop, at["zone"], [link])
    try:
        drop = server.wait_report("drop-outside", what="the page's drop handler to get the link")
        assert (drop["uris"].split(), drop["files"]) == ([link], [])
        source.wait_line("ended")
    finally:
        source.stop()


# A source that is slow to answer the first request for a drag's addresses: the drop comes before
# the shell knows whose drag it is.
SLOW_FIRST_ANSWER = 4


def test_a_link_dropped_before_the_source_has_answered_still_reaches_the_page(server, page, desktop):
    app, at = page
    link = "https://other.varnolux.com/from-a-slow-source"
    source = drag_in_from_outside(server, app, desktop, at["zone"], [link], SLOW_FIRST_ANSWER)
    try:
        drop = server.wait_report("drop-outside", timeout=SLOW_FIRST_ANSWER + 10,
                                  what="the page's drop handler to get the link")
        assert (drop["uris"].split(), drop["files"]) == ([link], [])
        assert source.wait_line("ended") == "ended succeeded"
    finally:
        source.stop()


def test_a_file_dropped_before_the_source_has_answered_is_still_kept_from_the_page(
        server, page, desktop, tmp_path):
    app, at = page
    dropped = tmp_path / "slowly dropped.txt"
    dropped.write_text("content\n")
    source = drag_in_from_outside(server, app, desktop, at["zone"], [dropped.as_uri()], SLOW_FIRST_ANSWER)
    try:
        assert source.wait_line("ended", timeout=SLOW_FIRST_ANSWER + 10) == "ended succeeded"
        hold_still(lambda: seen(server, "drop-outside"), 3, "the page getting the dropped file")
    finally:
        source.stop()
    assert app.running()
