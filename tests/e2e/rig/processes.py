"""Starting and ending helper processes; each one is ended by its own id."""

import os
import select
import signal
import subprocess
import time

from .wait import SCALE, WaitTimeout


class ProcessEnded(AssertionError):
    """The child closed its pipe before it printed what we waited for."""


def read_line(stream, timeout, what):
    """Reads one line from a child's pipe, bounded in time."""
    deadline = time.monotonic() + timeout * SCALE
    data = b""
    fd = stream.fileno()
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise WaitTimeout(f"timed out after {timeout * SCALE:.1f} s waiting for {what}")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise ProcessEnded(f"the process ended before it printed {what}")
        data += chunk
    return data.decode().strip()


def stop(process: subprocess.Popen, timeout=10):
    """Ends a child we started: SIGTERM, then SIGKILL if it lingers. Returns its exit status."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout)
    return process.returncode
