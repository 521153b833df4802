#!/usr/bin/python3
"""Runs end-to-end test files with pytest inside a private mount and network namespace.

Usage: /usr/bin/python3 tests/e2e/run.py [pytest arguments...] test_file.py...
BRISQUEL_BINARY names the program (CTest sets it). Exits with SKIPPED when every test that was
selected skipped (e.g. it needs root and an ordinary user runs it), so that CTest reports the file
as skipped rather than passed. With BRISQUEL_FORBID_SKIPS=1 (scripts/test.sh sets it when run as
root) a skipped or expected-to-fail test fails instead, named with its reason: the variable, not
the user id, decides, since inside the namespace every run is root.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from rig import namespace  # noqa: E402

SKIPPED = 77


if __name__ == "__main__":
    namespace.reexec_in_namespace()
    import pytest  # noqa: E402 - imported only inside the namespace
    from rig import outcomes as rig_outcomes  # noqa: E402 - it imports pytest
    outcomes = rig_outcomes.Outcomes(rig_outcomes.skips_forbidden())
    status = pytest.main(["-p", "no:cacheprovider", "-rfEs", *sys.argv[1:]], plugins=[outcomes])
    # A file skipped as a whole collects no test, which pytest reports as its own status.
    finished = status in (pytest.ExitCode.OK, pytest.ExitCode.NO_TESTS_COLLECTED)
    all_skipped = finished and outcomes.all_skipped() and not outcomes.forbid_skips
    sys.exit(SKIPPED if all_skipped else status)
