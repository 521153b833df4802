"""Bounded waiting. Every wait in the rig goes through here so a timeout always says what it waited for."""

import os
import time

# Multiplies every timeout: a loaded CI machine may be slower than a developer's.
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


def wait_equal(fetch, expected, timeout, what, interval=0.1):
    """Calls fetch() until it returns `expected`; on timeout fails showing the last value seen."""
    deadline = time.monotonic() + timeout * SCALE
    while True:
        value = fetch()
        if value == expected:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(f"timed out after {timeout * SCALE:.1f} s waiting for {what} to be "
                              f"{expected!r}; last seen {value!r}")
        time.sleep(interval)


def hold_still(condition, seconds, what, interval=0.1):
    """Checks for `seconds` that something does not happen: fails as soon as condition() is truthy.

    For behaviours whose whole point is that nothing follows (no new window, no history move);
    the test should first wait for a positive sign that the trigger was processed.
    """
    deadline = time.monotonic() + seconds * SCALE
    while time.monotonic() < deadline:
        value = condition()
        if value:
            raise AssertionError(f"{what} happened: {value!r}")
        time.sleep(interval)
