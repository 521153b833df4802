"""Another program's window that offers a list of addresses for dragging, as a file manager does.

Run as `python3 drag_source_window.py [--answer-first-after=SECONDS] TITLE URI...`; the whole
window is the drag source. It prints "shown" once it is on screen and, whenever a drag ends, "ended
succeeded" or "ended failed" (whether the drop target finished the drop as successful). It runs
until it is stopped.

With --answer-first-after, the first request of each drag for the addresses is answered only that
many seconds after it came, as a busy program's may be, and later requests at once; the window goes
on handling the drag meanwhile, so the target can be dropped on before the first answer reaches it.
It prints "asked" when that first request comes.
"""

import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def keep_dragging_for(seconds):
    # The drag goes on: motion, answers to other requests, the release and with it the drop.
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not Gtk.main_iteration_do(False):
            time.sleep(0.01)


def main(title, uris, first_answer_after=0.0):
    window = Gtk.Window(title=title)
    window.set_default_size(200, 200)
    window.connect("destroy", Gtk.main_quit)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                        [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
    requests = []

    def give(_widget, _context, data, _info, _time):
        requests.append(1)
        if first_answer_after and len(requests) == 1:
            say("asked")
            keep_dragging_for(first_answer_after)
        data.set_uris(uris)

    box.connect("drag-begin", lambda *_: requests.clear())
    box.connect("drag-data-get", give)
    box.connect("drag-end", lambda _w, context: say(
        "ended " + ("succeeded" if Gdk.drag_drop_succeeded(context) else "failed")))
    window.connect("map-event", lambda *_: say("shown"))
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    arguments = sys.argv[1:]
    delay = 0.0
    if arguments and arguments[0].startswith("--answer-first-after="):
        delay = float(arguments.pop(0).split("=", 1)[1])
    main(arguments[0], arguments[1:], delay)
