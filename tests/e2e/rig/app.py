"""The program under test, started in a Desktop with its standard streams captured to files."""

import os
import subprocess
from pathlib import Path

from . import x11
from .processes import stop
from .wait import SCALE, WaitTimeout, wait_for

from .product import TITLE


def binary() -> str:
    path = os.environ.get("BRISQUEL_BINARY")
    if not path:
        raise RuntimeError("BRISQUEL_BINARY must name the Brisquel program (CTest sets it)")
    return path


class Brisquel:
    """One run of the program. Use Brisquel.start(desktop) or the `start_app` fixture."""

    def __init__(self, process, stdout_path: Path, stderr_path: Path, display):
        self.process = process
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self.display = display
        self.window = None

    @classmethod
    def start(cls, directory: Path, env, argv=(), name="brisquel", cwd=None):
        """Starts the binary with exactly `env`; stdout and stderr go to <name>.stdout/.stderr."""
        stdout_path = directory / f"{name}.stdout"
        stderr_path = directory / f"{name}.stderr"
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            process = subprocess.Popen([binary(), *argv], env=env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err, cwd=cwd or directory)
        return cls(process, stdout_path, stderr_path, env.get("DISPLAY"))

    # --- streams -----------------------------------------------------------------------------

    def stdout(self) -> str:
        return self.stdout_path.read_bytes().decode(errors="replace")

    def stderr(self) -> str:
        return self.stderr_path.read_bytes().decode(errors="replace")

    # --- the window --------------------------------------------------------------------------

    def wait_window(self, timeout=30):
        """Waits until a visible window titled "Brisquel" exists and returns its id."""
        def find():
            self._fail_if_exited("its window to appear")
            windows = x11.find_windows(self.display, f"^{TITLE}$")
            return windows[0] if windows else None
        self.window = wait_for(find, timeout, f'a visible window titled "{TITLE}"')
        return self.window

    def geometry(self):
        return x11.geometry(self.display, self.window)

    def close_via_window_manager(self):
        x11.close_via_window_manager(self.display, self.window)

    # --- the process -------------------------------------------------------------------------

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=30, what="the program to exit"):
        """Waits for the process to end and returns its exit status (negative: killed by signal)."""
        try:
            return self.process.wait(timeout * SCALE)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"timed out after {timeout * SCALE:.1f} s waiting for {what}; "
                              f"stderr so far: {self.stderr()[-2000:]!r}") from None

    def stop(self):
        """Ends the program if it still runs (SIGTERM, then SIGKILL) and returns its status."""
        return stop(self.process)

    def _fail_if_exited(self, waiting_for):
        if self.process.poll() is not None:
            raise AssertionError(f"the program exited with status {self.process.returncode} "
                                 f"while the test waited for {waiting_for}; stderr: "
                                 f"{self.stderr()[-2000:]!r}")
