"""A private desktop session for one test: Xvfb, openbox, a session bus and a fresh home folder."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from . import x11
from .processes import ProcessEnded, read_line, stop
from .wait import SCALE, wait_for

SCREEN = (1920, 1080)

# The configuration of every session bus the rig starts: no service is started on demand.
SESSION_BUS_CONFIG = Path(__file__).resolve().with_name("session-bus.conf")

# Passed through to the program from the harness's own environment, when set.
PASS_THROUGH = ("PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "G_SLICE")


class Desktop:
    """Owns the session's processes; `env` is the environment the program under test gets."""

    def __init__(self, directory: Path, window_manager=True, screen=SCREEN, focus_on_map=True):
        """`focus_on_map=False`: openbox gives a window that is mapped (or mapped again) no focus
        of its own accord, so only a request of the program's own can focus it."""
        self.directory = directory
        self.screen = tuple(screen)
        self.focus_on_map = focus_on_map
        self.home = directory / "home"
        self.config_home = self.home / ".config"
        self.data_home = self.home / ".local/share"
        # Sockets live here, and a socket path has at most 107 bytes: the test's own folder may
        # be deep inside a build tree, so the runtime directory gets a short path of its own.
        self.runtime_dir = Path(tempfile.mkdtemp(prefix="brq-run-", dir="/tmp"))
        for folder in (self.home, self.config_home, self.data_home):
            folder.mkdir(parents=True, exist_ok=True)
        self.runtime_dir.chmod(0o700)
        self._processes = []
        try:
            self.display = self._start_display()
            self.bus_address = self._start_bus()
            if window_manager:
                self._start_window_manager()
        except BaseException:
            # A failed constructor hands nobody an object to close: what had started stops here.
            self.close()
            raise

    def _log(self, name):
        return open(self.directory / f"{name}.log", "wb")

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kwargs)
        self._processes.append(process)
        return process

    def _start_display(self):
        return self._start_xvfb()

    def _start_window_manager(self):
        self._start_openbox()

    def display_env(self):
        """What tells a client where the display is."""
        return {"DISPLAY": self.display}

    def _start_xvfb(self):
        # Now and then, with many sessions starting at once, a server exits before it reports a
        # display. That is the rig's own start-up, not the program under test, so one more try is
        # fair; both attempts go to the same log.
        try:
            return self._start_xvfb_once(append=False)
        except ProcessEnded:
            return self._start_xvfb_once(append=True)

    def _start_xvfb_once(self, append):
        read_end, write_end = os.pipe()
        width, height = self.screen
        with open(self.directory / "xvfb.log", "ab" if append else "wb") as log:
            self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                         f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                        pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            number = read_line(pipe, 20, "Xvfb to report its display number")
        return f":{number}"

    def _start_bus(self):
        with self._log("dbus") as log:
            process = self._spawn(["dbus-daemon", f"--config-file={SESSION_BUS_CONFIG}", "--nofork",
                                   "--nopidfile", "--print-address=1"], stdout=subprocess.PIPE, stderr=log,
                                  env=self.base_env())
        self.bus_process = process
        return read_line(process.stdout, 20, "the session bus to report its address")

    def _start_openbox(self):
        if not self.focus_on_map:
            # openbox reads the user's configuration in place of the system's.
            rc = Path("/etc/xdg/openbox/rc.xml").read_text()
            assert "<focusNew>yes</focusNew>" in rc, "the system's openbox configuration changed"
            own = self.config_home / "openbox" / "rc.xml"
            own.parent.mkdir(parents=True, exist_ok=True)
            own.write_text(rc.replace("<focusNew>yes</focusNew>", "<focusNew>no</focusNew>"))
        with self._log("openbox") as log:
            self._spawn(["openbox", "--sm-disable"], stdout=log, stderr=log, env=self.env())
        wait_for(lambda: x11.root_property(self.display, "_NET_SUPPORTING_WM_CHECK"), 20,
                 "openbox to take over the screen")

    def base_env(self):
        env = {name: os.environ[name] for name in PASS_THROUGH if name in os.environ}
        env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin")
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
        })
        return env

    def env(self):
        """The program's environment: the display, the private bus and the home folders."""
        env = self.base_env()
        env.update(self.display_env())
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def run(self, *argv, timeout=20):
        """Runs a command in the session (e.g. gdbus, xdotool) and returns its CompletedProcess.

        Bounded by `timeout` seconds; stdout and stderr are captured as text.
        """
        return subprocess.run(argv, env=self.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout * SCALE)

    def close(self):
        for process in reversed(self._processes):
            stop(process)
        self._processes.clear()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


class WaylandDesktop(Desktop):
    """The same session on a Wayland compositor instead of X: a headless weston, no X display.

    `display` is the compositor's socket name (in the runtime directory); the program gets it as
    WAYLAND_DISPLAY, with GDK_BACKEND=wayland and no DISPLAY. weston draws no window frames of its
    own: a client decorates its windows itself, or they have none.
    """

    SOCKET = "brq-wayland"

    def _start_display(self):
        width, height = self.screen
        socket = self.runtime_dir / self.SOCKET
        with self._log("weston") as log:
            process = self._spawn(["weston", "--backend=headless-backend.so", f"--socket={self.SOCKET}",
                                   f"--width={width}", f"--height={height}", "--no-config",
                                   "--idle-time=0"],
                                  stdout=log, stderr=log, env=self.base_env())

        def listening():
            if process.poll() is not None:
                raise AssertionError(f"weston ended with status {process.returncode}; see "
                                     f"{self.directory / 'weston.log'}")
            return socket.is_socket()
        wait_for(listening, 20, "weston to open its socket")
        return self.SOCKET

    def _start_window_manager(self):
        pass  # the compositor is the window manager

    def display_env(self):
        return {"WAYLAND_DISPLAY": self.display, "GDK_BACKEND": "wayland"}
