"""Another program's window that offers a list of addresses for dragging, as a file manager does.

Run as `python3 drag_source_window.py TITLE URI...`; the whole window is the drag source. It
prints "shown" once it is on screen and, whenever a drag ends, "ended succeeded" or "ended failed"
(whether the drop target finished the drop as successful). It runs until it is stopped.
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def main(title, uris):
    window = Gtk.Window(title=title)
    window.set_default_size(200, 200)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                        [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
    box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
    box.connect("drag-end", lambda _w, context: say(
        "ended " + ("succeeded" if Gdk.drag_drop_succeeded(context) else "failed")))
    window.connect("map-event", lambda *_: say("shown"))
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
