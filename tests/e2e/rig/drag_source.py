"""Another program from which a test drags addresses onto the window (drag_source_window.py)."""

import subprocess
import threading
from pathlib import Path

from .processes import stop
from .wait import wait_for

WINDOW_PROGRAM = Path(__file__).with_name("drag_source_window.py")


class DragSource:
    """A window titled `title` in `desktop` that offers `uris` for dragging; stop() ends it.

    With `first_answer_after` seconds, the first request of each drag for the addresses is
    answered that late (the window prints "asked" when it comes), later ones at once."""

    def __init__(self, desktop, title, uris, first_answer_after=None):
        self.title = title
        self.lines = []
        # Its standard error is kept: when the window never shows, that says why.
        with open(desktop.directory / "drag-source.log", "ab") as log:
            self._process = subprocess.Popen(
                ["/usr/bin/python3", str(WINDOW_PROGRAM),
                 *([f"--answer-first-after={first_answer_after}"] if first_answer_after else []),
                 title, *uris],
                env=desktop.env(),
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self._process.stdout:
            self.lines.append(line.strip())

    def wait_line(self, prefix, timeout=20, what=None):
        """The first line the program printed that starts with `prefix`."""
        def find():
            return next((line for line in self.lines if line.startswith(prefix)), None)
        return wait_for(find, timeout, what or f"the drag source to print {prefix!r}")

    def stop(self):
        stop(self._process)
