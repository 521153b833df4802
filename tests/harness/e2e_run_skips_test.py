"""tests/e2e/run.py, the end-to-end harness: with BRISQUEL_FORBID_SKIPS=1 every way a test can go
unrun fails the file and names the test with its reason; without it, a file whose every test
skipped exits 77 (CTest's skip) and one that partly skipped passes."""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

RUN = Path(__file__).resolve().parents[1] / "e2e" / "run.py"

HEADER = "import pytest\n\ndef test_runs():\n    pass\n\n"

WAYS_NOT_TO_RUN = {
    "skip in the test": ("def test_probe():\n    pytest.skip('no probe')\n", "test_probe", "no probe"),
    "skip marker": ("@pytest.mark.skipif(True, reason='not the identity map')\ndef test_map():\n    pass\n",
                    "test_map", "not the identity map"),
    "skip in a fixture": ("@pytest.fixture\ndef nobody():\n    pytest.skip('cannot drop to nobody')\n\n"
                          "def test_nobody(nobody):\n    pass\n", "test_nobody", "cannot drop to nobody"),
    "expected failure": ("@pytest.mark.xfail(reason='known fault')\ndef test_known():\n    assert False\n",
                         "test_known", "known fault"),
    "unexpected pass": ("@pytest.mark.xfail(reason='thought broken')\ndef test_lucky():\n    pass\n",
                        "test_lucky", "thought broken"),
    "skipped module": ("pytest.skip('whole file needs root', allow_module_level=True)\n", "test_file.py",
                       "whole file needs root"),
}


def run(tmp_path, source, forbid):
    test_file = tmp_path / "test_file.py"
    test_file.write_text(source)
    env = {k: v for k, v in os.environ.items() if k != "BRISQUEL_FORBID_SKIPS"}
    if forbid:
        env["BRISQUEL_FORBID_SKIPS"] = "1"
    return subprocess.run([sys.executable, str(RUN), "-q", f"--basetemp={tmp_path / 'tmp'}", str(test_file)],
                          env=env, capture_output=True, text=True, timeout=120, cwd=tmp_path)


@pytest.mark.parametrize("way", WAYS_NOT_TO_RUN)
def test_where_skips_are_forbidden_a_test_that_did_not_run_fails_by_name(tmp_path, way):
    body, name, reason = WAYS_NOT_TO_RUN[way]
    source = ("import pytest\n" + body + HEADER) if way == "skipped module" else HEADER + body
    result = run(tmp_path, source, forbid=True)
    assert result.returncode not in (0, 77), result.stdout
    lines = [line for line in result.stdout.splitlines() if name in line and reason in line]
    assert lines, f"no line names {name} and its reason:\n{result.stdout}"


@pytest.mark.parametrize("source, status", [
    (HEADER, 0),
    (HEADER + WAYS_NOT_TO_RUN["skip in the test"][0], 0),
    ("import pytest\n\n" + WAYS_NOT_TO_RUN["skip in the test"][0] + WAYS_NOT_TO_RUN["expected failure"][0], 77),
    ("import pytest\n" + WAYS_NOT_TO_RUN["skipped module"][0] + HEADER, 77),
], ids=["all ran", "one skipped", "all skipped", "module skipped"])
def test_as_a_user_a_file_that_only_skipped_is_reported_skipped(tmp_path, source, status):
    result = run(tmp_path, source, forbid=False)
    assert result.returncode == status, result.stdout


def test_where_skips_are_forbidden_a_file_whose_tests_all_ran_passes(tmp_path):
    result = run(tmp_path, HEADER, forbid=True)
    assert result.returncode == 0, result.stdout
