"""Fixtures of the end-to-end rig; see README.md for how to write a test on it."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))

from rig import namespace  # noqa: E402
from rig.app import Brisquel  # noqa: E402
from rig.desktop import Desktop  # noqa: E402
from rig.server import TestServer  # noqa: E402

if not namespace.in_namespace():
    raise pytest.UsageError("run the end-to-end tests through tests/e2e/run.py (or CTest): "
                            "they need the private namespace it sets up")


@pytest.fixture(scope="session")
def test_host(tmp_path_factory):
    """The namespace's hosts file and CA bundle; the maker's names now lead to 127.0.0.1."""
    return namespace.set_up(tmp_path_factory.mktemp("testhost"))


@pytest.fixture(scope="session")
def _server(test_host):
    server = TestServer(test_host.cert, test_host.key)
    yield server
    server.close()


@pytest.fixture
def server(_server):
    """The test host, with an empty route table, request log and report list for each test."""
    _server.reset()
    yield _server
    _server.reset()


def pytest_configure(config):
    config.addinivalue_line("markers", "screen(width, height): the size of the test's X screen")
    config.addinivalue_line("markers", "no_focus_on_map: openbox gives newly mapped windows no focus")


@pytest.fixture
def desktop(request, tmp_path, test_host):
    """A fresh X display with openbox, a private session bus and a fresh home folder.

    `@pytest.mark.screen(width, height)` gives the test a screen of another size;
    `@pytest.mark.no_focus_on_map` one whose window manager focuses no window merely for being
    mapped.
    """
    options = {}
    marker = request.node.get_closest_marker("screen")
    if marker:
        options["screen"] = marker.args
    if request.node.get_closest_marker("no_focus_on_map"):
        options["focus_on_map"] = False
    session = Desktop(tmp_path / "desktop", **options)
    yield session
    session.close()


@pytest.fixture
def start_app(desktop, tmp_path):
    """start_app(env=None, argv=(), name="brisquel") starts the program in the desktop.

    `env` entries are added to (or, with value None, removed from) the desktop's environment.
    Every run still going at the end of the test is stopped, and every run must have written
    nothing to standard output.
    """
    runs = []

    def start(env=None, argv=(), name=None):
        full_env = desktop.env()
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        run = Brisquel.start(tmp_path, full_env, argv, name or f"brisquel-{len(runs) + 1}")
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.stop()
    for run in runs:
        assert run.stdout() == "", f"the program wrote to standard output: {run.stdout()!r}"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """On a failure, shows where the run's files are and the end of each program run's stderr."""
    outcome = yield
    report = outcome.get_result()
    tmp_path = item.funcargs.get("tmp_path") if hasattr(item, "funcargs") else None
    if report.failed and tmp_path is not None:
        report.sections.append(("e2e files", str(tmp_path)))
        for path in sorted(Path(tmp_path).glob("*.stderr")):
            text = path.read_bytes().decode(errors="replace")[-3000:]
            report.sections.append((f"stderr of {path.stem}", text or "(empty)"))
