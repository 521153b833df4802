"""What run.py reports of a pytest run: which tests ran and which skipped, and, where every test
must run (BRISQUEL_FORBID_SKIPS=1, which scripts/test.sh sets when run as root), a failure for
every test that would otherwise be skipped, expected to fail, or pass although expected to fail.
Imported inside the namespace only, where pytest is."""

import os

import pytest

FORBID_SKIPS = "BRISQUEL_FORBID_SKIPS"


def skips_forbidden():
    return os.environ.get(FORBID_SKIPS) == "1"


def _skip_reason(report):
    """Why pytest skipped this report's test or module (its longrepr is (path, line, message))."""
    longrepr = report.longrepr
    if isinstance(longrepr, tuple) and len(longrepr) == 3:
        return str(longrepr[2]).removeprefix("Skipped: ")
    return str(longrepr)


def _why_it_did_not_run(report):
    """What keeps this report from counting as a test that ran, or None when it ran."""
    expected_failure = getattr(report, "wasxfail", None)
    if expected_failure is not None:
        verb = "passed although expected to fail" if report.passed else "is expected to fail"
        return f"{verb}: {expected_failure or 'no reason given'}"
    if report.skipped:
        return f"skipped: {_skip_reason(report)}"
    return None


def _fail(report, why):
    report.outcome = "failed"
    # pytest does not count a failure that still carries its expected-failure mark.
    if hasattr(report, "wasxfail"):
        del report.wasxfail
    report.longrepr = (f"{report.nodeid or report.fspath} {why} "
                       f"(with {FORBID_SKIPS}=1 every test must run)")


class Outcomes:
    """Counts the tests that ran and those that skipped; turns skips into failures if forbidden."""

    def __init__(self, forbid_skips):
        self.forbid_skips = forbid_skips
        self.ran = 0
        self.skipped = 0

    @pytest.hookimpl(hookwrapper=True)
    def pytest_runtest_makereport(self, item, call):
        report = (yield).get_result()
        why = _why_it_did_not_run(report)
        if why is not None and self.forbid_skips:
            _fail(report, why)

    @pytest.hookimpl(hookwrapper=True)
    def pytest_make_collect_report(self, collector):
        report = (yield).get_result()
        if report.skipped and self.forbid_skips:
            _fail(report, f"skipped: {_skip_reason(report)}")

    def pytest_collectreport(self, report):
        if report.skipped:
            self.skipped += 1

    def pytest_runtest_logreport(self, report):
        if report.skipped:
            self.skipped += 1
        elif report.when == "call":
            self.ran += 1

    def all_skipped(self):
        return self.ran == 0 and self.skipped > 0
