"""Reading and driving X windows with the standard X tools (xprop, xwininfo, xdotool, wmctrl, import)."""

import re
import subprocess
from dataclasses import dataclass
from pathlib import Path


def _run(display, *argv, timeout=20, check=True):
    result = subprocess.run(argv, env={"DISPLAY": display, "PATH": "/usr/bin:/bin"},
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}): "
                             f"{result.stderr.decode(errors='replace').strip()}")
    return result


def _property(display, target, name, fmt):
    # A fixed output format: "=<values>" or nothing when the property is missing.
    result = _run(display, "xprop", *target, "-notype", "-f", name, fmt, r"=$0+\n", name,
                  check=False)
    text = result.stdout.decode(errors="replace").strip()
    if result.returncode != 0 or "=" not in text or "not found" in text or "no such" in text:
        return None
    return text.split("=", 1)[1].strip()


def root_property(display, name, fmt="32c"):
    return _property(display, ["-root"], name, fmt)


def window_property(display, window, name, fmt="32c"):
    """A property's value as text ("1, 2, 3" for cardinals, '"text"' for strings) or None."""
    return _property(display, ["-id", str(window)], name, fmt)


def active_window(display):
    """The window the window manager reports as focused (_NET_ACTIVE_WINDOW), or None."""
    values = cardinals(root_property(display, "_NET_ACTIVE_WINDOW", "32c"))
    return values[0] if values else None


def cardinals(text):
    """Parses "1, 2, 3" (xprop's 32c output) into integers; None stays None."""
    if text is None:
        return None
    return [int(value, 0) for value in text.split(",") if value.strip()]


def window_title(display, window):
    text = window_property(display, window, "_NET_WM_NAME", "8u") or \
        window_property(display, window, "WM_NAME", "8s")
    return None if text is None else text.strip().strip('"')


@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int


def geometry(display, window) -> Geometry:
    """The window's inner area in root coordinates (xwininfo's absolute upper-left corner)."""
    text = _run(display, "xwininfo", "-id", str(window)).stdout.decode()

    def field(label):
        return int(re.search(rf"{label}:\s*(-?\d+)", text).group(1))
    return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                    field("Width"), field("Height"))


def find_windows(display, name):
    """Ids of visible windows whose title matches the regular expression `name`."""
    # The search walks every window; one that goes away meanwhile (a window manager's frame, a
    # tooltip) makes it stop with an X error and no result. Such a search is made again.
    for _ in range(3):
        result = _run(display, "xdotool", "search", "--onlyvisible", "--name", name, check=False)
        if b"X Error" not in result.stderr:
            break
    return [int(line) for line in result.stdout.decode().split()]


def close_via_window_manager(display, window):
    """Asks the window manager to close the window (_NET_CLOSE_WINDOW → WM_DELETE_WINDOW)."""
    _run(display, "wmctrl", "-i", "-c", hex(window))


def move_pointer(display, x, y):
    _run(display, "xdotool", "mousemove", "--sync", str(x), str(y))


def click(display, button, x=None, y=None, repeat=1):
    """Presses and releases a mouse button, at root coordinates (x, y) when given.

    With `repeat`, clicks that many times 100 ms apart: a double or triple click.
    """
    if x is not None:
        move_pointer(display, x, y)
    _run(display, "xdotool", "click", "--repeat", str(repeat), "--delay", "100", str(button))


def press(display, button):
    """Presses a mouse button and keeps it down (for drags); release() lets it go."""
    _run(display, "xdotool", "mousedown", str(button))


def release(display, button):
    _run(display, "xdotool", "mouseup", str(button))


def key(display, *keys):
    _run(display, "xdotool", "key", *keys)


class Screenshot:
    """The whole screen as 8-bit RGB; `pixel(x, y)` returns an (r, g, b) tuple."""

    def __init__(self, display, save_to: Path | None = None):
        raw = _run(display, "import", "-window", "root", "-depth", "8", "rgb:-").stdout
        dims = _run(display, "xwininfo", "-root").stdout.decode()
        self.width = int(re.search(r"Width:\s*(\d+)", dims).group(1))
        self.height = int(re.search(r"Height:\s*(\d+)", dims).group(1))
        if len(raw) != self.width * self.height * 3:
            raise AssertionError(f"screenshot has {len(raw)} bytes, expected "
                                 f"{self.width}x{self.height}x3")
        self._raw = raw
        if save_to is not None:
            subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8",
                            "rgb:-", str(save_to)], input=raw, check=False, timeout=60,
                           capture_output=True)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self._raw[offset:offset + 3])

    def colours(self, area: Geometry, step=16):
        """The set of colours found on a grid over `area` (which is clipped to the screen)."""
        found = set()
        for y in range(max(area.y, 0), min(area.y + area.height, self.height), step):
            for x in range(max(area.x, 0), min(area.x + area.width, self.width), step):
                found.add(self.pixel(x, y))
        return found
