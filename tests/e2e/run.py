#!/usr/bin/python3
"""Runs end-to-end test files with pytest inside a private mount and network namespace.

Usage: /usr/bin/python3 tests/e2e/run.py [pytest arguments...] test_file.py...
BRISQUEL_BINARY names the program (CTest sets it). Exits with SKIPPED when every test that was
selected skipped (e.g. it needs root and an ordinary user runs it), so that CTest reports the file
as skipped rather than passed.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from rig import namespace  # noqa: E402

SKIPPED = 77


class Outcomes:
    """Counts the tests that ran and those that skipped."""

    def __init__(self):
        self.ran = 0
        self.skipped = 0

    def pytest_runtest_logreport(self, report):
        if report.skipped:
            self.skipped += 1
        elif report.when == "call":
            self.ran += 1


if __name__ == "__main__":
    namespace.reexec_in_namespace()
    import pytest  # noqa: E402 - imported only inside the namespace
    outcomes = Outcomes()
    status = pytest.main(["-p", "no:cacheprovider", "-rfEs", *sys.argv[1:]], plugins=[outcomes])
    sys.exit(SKIPPED if status == 0 and outcomes.ran == 0 and outcomes.skipped > 0 else status)
