#!/usr/bin/python3
"""Counts what a JUnit report says of its tests: how many ran and passed, failed, skipped or were
not run at all. Reads the reports of CTest (--output-junit), pytest (--junitxml) and node's test
runner (--test-reporter=junit).

Usage: test_outcomes.py REPORT.xml
Prints "N tests, S skipped" (", R not run", ", F failed" when there are such) on standard output,
and on standard error each test that failed, was skipped or was not run, with its reason; a failed
test fails the run. With BRISQUEL_FORBID_SKIPS=1
(scripts/test.sh sets it when run as root, where every test can run) a skipped or not-run test
fails the run: the exit status is then 1. A report that cannot be read, or that holds no test at
all, fails the run too.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

PASSED, FAILED, SKIPPED, NOT_RUN = "passed", "failed", "skipped", "not run"


def outcome(case):
    """The outcome of one <testcase> and its reason (empty for a test that passed)."""
    failure = case.find("failure")
    if failure is None:
        failure = case.find("error")
    if failure is not None or case.get("status") == "fail":
        return FAILED, (failure.get("message", "") if failure is not None else "")
    skipped = case.find("skipped")
    status = case.get("status")
    if status == "disabled":
        return NOT_RUN, "disabled"
    if skipped is not None:
        reason = skipped.get("message", "")
        # CTest marks its own skips (a skip exit status or a skip pattern in the output) by these
        # messages; any other test it did not run (e.g. its program is missing) never started.
        if status == "notrun" and not reason.startswith("SKIP_"):
            return NOT_RUN, reason
        return SKIPPED, reason or skipped.get("type", "")
    if status == "notrun":
        return NOT_RUN, ""
    return PASSED, ""


def name_of(case):
    classname, name = case.get("classname", ""), case.get("name", "")
    # CTest repeats the name as the class name; pytest and node give the file or suite there.
    return name if classname in ("", name) else f"{classname}::{name}"


def read(path):
    """Each test of the report as (name, outcome, reason)."""
    root = ElementTree.parse(path).getroot()
    return [(name_of(case), *outcome(case)) for case in root.iter("testcase")]


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    forbid = os.environ.get("BRISQUEL_FORBID_SKIPS") == "1"
    try:
        tests = read(argv[1])
    except (OSError, ElementTree.ParseError) as error:
        print(f"cannot read the test report {argv[1]}: {error}", file=sys.stderr)
        return 1
    if not tests:
        print(f"the test report {argv[1]} holds no test", file=sys.stderr)
        return 1
    by_outcome = {kind: [(name, reason) for name, result, reason in tests if result == kind]
                  for kind in (FAILED, SKIPPED, NOT_RUN)}
    for kind, entries in by_outcome.items():
        for name, reason in entries:
            print(f"{kind}: {name}" + (f" ({reason})" if reason else ""), file=sys.stderr)
    skipped, not_run, failed = by_outcome[SKIPPED], by_outcome[NOT_RUN], by_outcome[FAILED]
    line = f"{len(tests)} tests, {len(skipped)} skipped"
    if not_run:
        line += f", {len(not_run)} not run"
    if failed:
        line += f", {len(failed)} failed"
    print(line)
    if failed:
        return 1
    if forbid and (skipped or not_run):
        print(f"run as root, every test must run; {len(skipped) + len(not_run)} did not (listed above)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
