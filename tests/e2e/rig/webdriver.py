"""The web engine's own WebDriver service (Debian's webkit2gtk-driver), run inside a Desktop.

The service launches the browser binary named in the session's capabilities itself, with its own
environment, so the program it starts sees exactly the environment handed to `WebDriverService`.
"""

import contextlib
import os
import shlex
import signal
import socket
import subprocess
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.webkitgtk.options import Options

from .processes import stop
from .wait import SCALE, wait_for

DRIVER = "/usr/bin/WebKitWebDriver"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


class WebDriverService:
    """One WebKitWebDriver process on a free loopback port; stop() ends it by its own id."""

    def __init__(self, directory: Path, env, name="webdriver"):
        self.port = free_port()
        self.log_path = directory / f"{name}.log"
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([DRIVER, f"--port={self.port}", "--host=127.0.0.1"],
                                            env=env, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        try:
            wait_for(lambda: self._check_running() and _listening(self.port), 20,
                     f"WebKitWebDriver to listen on port {self.port}")
        except BaseException:
            # A failed constructor hands nobody an object to stop, so the driver is stopped here.
            self.stop()
            raise

    def _check_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"WebKitWebDriver exited with status {self.process.returncode}: "
                                 f"{self.log()[-2000:]!r}")
        return True

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def log(self):
        return self.log_path.read_bytes().decode(errors="replace")

    def _children(self):
        pids = []
        for task in Path(f"/proc/{self.process.pid}/task").glob("*"):
            try:
                pids += [int(pid) for pid in (task / "children").read_text().split()]
            except OSError:
                pass
        return pids

    def stop(self):
        """Ends the service, then any browser it started that outlived it (each by its own id)."""
        children = self._children() if self.process.poll() is None else []
        status = stop(self.process)
        for pid in children:
            _end(pid)
        return status


def _end(pid, timeout=10):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        wait_for(lambda: not Path(f"/proc/{pid}").exists() or _zombie(pid), timeout,
                 f"process {pid} to end")
    except AssertionError:
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)


def _zombie(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def _shell_options(command):
    """Capabilities that have the service run `command` with /bin/sh."""
    options = Options()
    options.binary_location = "/bin/sh"
    options.add_argument("-c")
    options.add_argument(command)
    # The engine matches a browser name asked for against the one the program reports; asking
    # for none accepts whatever program the binary is. The client's other defaults are not W3C.
    for name in ("browserName", "version", "platform"):
        options.capabilities.pop(name, None)
    return options


def browser_options(binary, directory: Path, name):
    """Capabilities that have the service start `binary` with its standard output and error in
    <directory>/<name>.stdout and .stderr. A shell starts it and replaces itself with it, so the
    process the service watches, and ends, is the program itself."""
    stdout_path = directory / f"{name}.stdout"
    stderr_path = directory / f"{name}.stderr"
    command = (f"exec {shlex.quote(str(binary))} >{shlex.quote(str(stdout_path))} "
               f"2>{shlex.quote(str(stderr_path))}")
    return _shell_options(command), stdout_path, stderr_path


def _read_number(path):
    try:
        return int(path.read_text())
    except (OSError, ValueError):
        return None


class RecordedBrowser:
    """A program run that a service starts through `recorded_browser_options`: a shell starts the
    program, notes its process id, waits for it and notes its exit status. So a test sees how the
    program ended, and a program that the service gave up on (the service ends the shell, not the
    program) is still found and ended by its own id."""

    def __init__(self, directory: Path, name):
        self.stdout_path = directory / f"{name}.stdout"
        self.stderr_path = directory / f"{name}.stderr"
        self.pid_path = directory / f"{name}.pid"
        self.status_path = directory / f"{name}.status"

    def command(self, binary):
        def q(path):
            return shlex.quote(str(path))
        # Each note is written aside and renamed, so a reader never sees half of one.
        return (f"{q(binary)} >{q(self.stdout_path)} 2>{q(self.stderr_path)} & child=$!; "
                f"echo $child >{q(self.pid_path)}.new && mv {q(self.pid_path)}.new {q(self.pid_path)}; "
                f"wait $child; status=$?; "
                f"echo $status >{q(self.status_path)}.new && mv {q(self.status_path)}.new "
                f"{q(self.status_path)}; exit $status")

    def pid(self):
        return _read_number(self.pid_path)

    def running(self):
        pid = self.pid()
        return pid is not None and Path(f"/proc/{pid}").exists() and not _zombie(pid)

    def status(self):
        """The program's exit status as its shell saw it, or None while it has none."""
        return _read_number(self.status_path)

    def stdout(self):
        return self.stdout_path.read_bytes().decode(errors="replace") if self.stdout_path.exists() else ""

    def stderr(self):
        return self.stderr_path.read_bytes().decode(errors="replace") if self.stderr_path.exists() else ""

    def end(self):
        """Ends the program if it is still running (SIGTERM, then SIGKILL)."""
        # Once the shell has noted a status the id may already belong to another process.
        if self.status() is None and self.running():
            _end(self.pid())


def recorded_browser_options(binary, directory: Path, name):
    """Like `browser_options`, with the program's process id and exit status noted; returns the
    options and the RecordedBrowser."""
    run = RecordedBrowser(directory, name)
    return _shell_options(run.command(binary)), run


def remote_session(service: WebDriverService, options, timeout=120):
    """A client session on `service`; every request of the client waits `timeout` seconds at most.

    Ending the session closes the program's window, and the program exits as after a user's
    close."""
    RemoteConnection.set_timeout(timeout * SCALE)
    return webdriver.Remote(command_executor=service.url, options=options)
