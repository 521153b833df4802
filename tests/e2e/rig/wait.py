"""Bounded waiting. Every wait in the rig goes through here so a timeout always says what it waited for."""

import time

# Multiplies every timeout: a loaded CI machine may be slower than a developer's.
import os

SCALE = float(os.environ.get("BRISQUEL_E2E_TIMEOUT_SCALE", "1"))


class WaitTimeout(AssertionError):
    """Raised when a bounded wait runs out; an AssertionError so pytest reports it as a failure."""


def wait_for(condition, timeout, what, interval=0.05):
    """Calls condition() until it returns something truthy and returns that value.

    Fails with a message naming `what` after `timeout` seconds (times the scale factor).
    """
    deadline = time.monotonic() + timeout * SCALE
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"timed out after {timeout * SCALE:.1f} s waiting for {what}")
        time.sleep(interval)
