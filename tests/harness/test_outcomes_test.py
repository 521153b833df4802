"""scripts/test_outcomes.py on the reports the real runners write: CTest's, pytest's and node's."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
CHECKER = ROOT / "scripts" / "test_outcomes.py"


def check(report, forbid):
    env = {k: v for k, v in os.environ.items() if k != "BRISQUEL_FORBID_SKIPS"}
    if forbid:
        env["BRISQUEL_FORBID_SKIPS"] = "1"
    return subprocess.run([sys.executable, str(CHECKER), str(report)], env=env,
                          capture_output=True, text=True, timeout=60)


def ctest_report(tmp_path, tests):
    """Runs CTest on a project of the given add_test lines and returns its JUnit report."""
    project = tmp_path / "project"
    project.mkdir()
    (project / "CMakeLists.txt").write_text(
        "cmake_minimum_required(VERSION 3.25)\nproject(p NONE)\nenable_testing()\n" + textwrap.dedent(tests))
    build = tmp_path / "build"
    subprocess.run(["cmake", "-S", str(project), "-B", str(build)], check=True, capture_output=True, timeout=120)
    report = tmp_path / "ctest.xml"
    subprocess.run(["ctest", "--test-dir", str(build), "--output-junit", str(report)],
                   capture_output=True, timeout=120)
    return report


CTEST_MIXED = """
    add_test(NAME passes COMMAND true)
    add_test(NAME exits_77 COMMAND sh -c "exit 77")
    set_tests_properties(exits_77 PROPERTIES SKIP_RETURN_CODE 77)
    add_test(NAME says_skipped COMMAND echo "[  SKIPPED ] Suite.Case")
    set_tests_properties(says_skipped PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
    add_test(NAME disabled COMMAND true)
    set_tests_properties(disabled PROPERTIES DISABLED TRUE)
    add_test(NAME no_program COMMAND /nonexistent/program)
"""


@pytest.mark.parametrize("forbid, status", [(False, 0), (True, 1)], ids=["as a user", "as root"])
def test_ctest_skips_and_tests_not_run_are_counted_and_named(tmp_path, forbid, status):
    result = check(ctest_report(tmp_path, CTEST_MIXED), forbid)
    assert result.returncode == status, result.stderr
    assert result.stdout == "5 tests, 2 skipped, 2 not run\n"
    for line in ("skipped: exits_77 (SKIP_RETURN_CODE=77)",
                 "skipped: says_skipped (SKIP_REGULAR_EXPRESSION_MATCHED)",
                 "not run: disabled (disabled)",
                 "not run: no_program (Unable to find executable)"):
        assert line in result.stderr.splitlines()
    assert "passes" not in result.stderr


def test_a_run_where_every_test_ran_passes_as_root(tmp_path):
    report = ctest_report(tmp_path, """
        add_test(NAME one COMMAND true)
        add_test(NAME two COMMAND sh -c "echo all fine")
    """)
    result = check(report, forbid=True)
    assert (result.returncode, result.stdout, result.stderr) == (0, "2 tests, 0 skipped\n", "")


@pytest.mark.parametrize("forbid", [False, True], ids=["as a user", "as root"])
def test_a_failed_test_fails_the_check(tmp_path, forbid):
    result = check(ctest_report(tmp_path, "add_test(NAME fails COMMAND false)\n"), forbid)
    assert (result.returncode, result.stdout) == (1, "1 tests, 0 skipped, 1 failed\n")
    assert "failed: fails" in result.stderr.splitlines()


def test_pytest_skips_and_expected_failures_count_as_skipped(tmp_path):
    tests = tmp_path / "test_mixed.py"
    tests.write_text(textwrap.dedent("""
        import pytest

        def test_runs():
            pass

        def test_skips():
            pytest.skip("no probe here")

        @pytest.mark.xfail(reason="not done yet")
        def test_expected_to_fail():
            assert False
    """))
    report = tmp_path / "pytest.xml"
    subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", f"--junitxml={report}",
                    str(tests)], capture_output=True, timeout=120, cwd=tmp_path)
    result = check(report, forbid=True)
    assert result.returncode == 1
    assert result.stdout == "3 tests, 2 skipped\n"
    assert "skipped: test_mixed::test_skips (no probe here)" in result.stderr.splitlines()
    assert "test_mixed::test_expected_to_fail" in result.stderr


def test_node_skips_and_todos_count_as_skipped(tmp_path):
    tests = tmp_path / "mixed.test.mjs"
    tests.write_text(textwrap.dedent("""
        import test from 'node:test';
        test('runs', () => {});
        test('skips', {skip: 'no display'}, () => {});
        test('later', {todo: true}, () => {});
    """))
    report = tmp_path / "node.xml"
    subprocess.run(["node", "--test", "--test-reporter=junit", f"--test-reporter-destination={report}",
                    str(tests)], capture_output=True, timeout=120, cwd=tmp_path)
    result = check(report, forbid=True)
    assert result.returncode == 1
    assert result.stdout == "3 tests, 2 skipped\n"
    assert "skipped: test::skips (no display)" in result.stderr.splitlines()


@pytest.mark.parametrize("content", [None, "<testsuite", "<testsuite tests='0'></testsuite>"],
                         ids=["missing", "cut short", "no test"])
def test_a_report_that_shows_no_run_fails_even_as_a_user(tmp_path, content):
    report = tmp_path / "report.xml"
    if content is not None:
        report.write_text(content)
    result = check(report, forbid=False)
    assert result.returncode == 1
    assert str(report) in result.stderr
