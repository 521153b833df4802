"""No home directory: the program run as a user id without a password-database entry, with HOME
unset or empty. The web view then keeps no data directory of ours and the window state has no
file; neither is a failure. With HOME empty and an entry, the entry's home is used."""

import os
import pwd
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from rig import app as rig_app
from rig import namespace
from rig.app import Brisquel
from rig.desktop import PASS_THROUGH
from rig.pages import html
from rig.processes import read_line, stop
from rig.product import IDENTIFIER

PAGE = html("report('ready', {});")

# A session bus that lets every user in and activates no services: activated helpers would run
# as root, out of the stranger's reach.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# What GLib itself prints, in our process and in the web engine's, when GTK or the engine asks it
# for the user's name or home and the user has no entry. These come from the platform, not from us.
GLIB_NO_ENTRY = re.compile(r"^\((Brisquel|process|WebKit\w+):\d+\): GLib-WARNING \*\*: [\d:.]+: "
                           r"(getpwuid_r\(\): failed due to unknown user id \(\d+\)|"
                           r"Could not find home directory: \$HOME is not set, and user database "
                           r"could not be read\.)$")


def without_glib_no_entry_warnings(text):
    return [line for line in text.splitlines() if line and not GLIB_NO_ENTRY.match(line)]


def unused_id():
    """A user id (also free as a group id) that the password database does not know."""
    return next(uid for uid in range(42420, 43000) if not _known(uid))


def _known(uid):
    try:
        pwd.getpwuid(uid)
        return True
    except KeyError:
        return False


class Stranger:
    """A user id of its own with a session bus and a runtime directory owned by it; the X display
    of the desktop accepts it like any local client. Its folders are in a short-lived area of its
    own under /tmp (the test's folder is closed to other users); logs stay in `directory`."""

    def __init__(self, desktop, directory: Path, uid):
        self.desktop = desktop
        self.directory = directory
        self.uid = uid
        self.area = Path(tempfile.mkdtemp(prefix="brq-stranger-", dir="/tmp"))
        self.area.chmod(0o755)
        self.workdir = self.own_dir("workdir")
        self.runtime_dir = self.own_dir("run")
        self.runtime_dir.chmod(0o700)
        self.runs = []
        # The bus daemon cannot run as a user without an entry; it runs as root and lets this user in.
        config = directory / "stranger-bus.conf"
        config.write_text(BUS_CONFIG)
        with open(directory / "stranger-dbus.log", "wb") as log:
            self.bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                                         "--print-address=1"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=log, env=desktop.base_env())
        self.bus_address = read_line(self.bus.stdout, 20, "the stranger's session bus to report its address")

    def own_dir(self, name):
        """A new folder in the stranger's area, owned by the stranger."""
        path = self.area / name
        path.mkdir()
        os.chown(path, self.uid, self.uid)
        return path

    def _base_env(self):
        env = {name: os.environ[name] for name in PASS_THROUGH if name in os.environ}
        env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin")
        env.update({"XDG_RUNTIME_DIR": str(self.runtime_dir), "NO_AT_BRIDGE": "1", "LANG": "C.UTF-8"})
        return env

    def start(self, **extra):
        """Starts the program as this user, in its working directory; `extra` is added to the env."""
        env = self._base_env()
        env.update({"DISPLAY": self.desktop.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address})
        env.update(extra)
        name = f"stranger-{len(self.runs) + 1}"
        stdout_path = self.directory / f"{name}.stdout"
        stderr_path = self.directory / f"{name}.stderr"
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            process = subprocess.Popen([rig_app.binary()], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=err, cwd=self.workdir, user=self.uid, group=self.uid,
                                       extra_groups=[])
        run = Brisquel(process, stdout_path, stderr_path, self.desktop.display)
        self.runs.append(run)
        return run

    def close(self):
        for run in self.runs:
            run.stop()
        stop(self.bus)
        shutil.rmtree(self.area, ignore_errors=True)


@pytest.fixture
def stranger(desktop, tmp_path):
    if not namespace.real_root():
        pytest.skip("needs root: the program runs as a user id without a password-database entry, "
                    "and an ordinary user's namespace has no user id but theirs")
    user = Stranger(desktop, tmp_path, unused_id())
    yield user
    user.close()
    for run in user.runs:
        assert run.stdout() == "", f"the program wrote to standard output: {run.stdout()!r}"


def files_named(root: Path, name):
    return sorted(str(p) for p in root.rglob(name)) if root.exists() else []


def open_and_close(server, app):
    app.wait_window()
    server.wait_report("ready", timeout=30)
    app.close_via_window_manager()
    return app.wait_exit()


@pytest.mark.parametrize("home", [None, ""], ids=["HOME unset", "HOME empty"])
def test_no_home_directory_is_no_failure_and_writes_nothing_of_ours(server, stranger, home):
    server.serve_frontend(body=PAGE)
    extra = {} if home is None else {"HOME": home}
    app = stranger.start(**extra)
    assert open_and_close(server, app) == 0
    assert without_glib_no_entry_warnings(app.stderr()) == []
    # Neither the web data directory nor the window-state file was made: not relative to the
    # working directory, not under a made-up home at the root.
    for root in (stranger.workdir, Path("/.config"), Path("/.local")):
        assert files_named(root, IDENTIFIER) == [], root
        assert files_named(root, ".window-state.json") == [], root


def test_an_absolute_xdg_directory_needs_no_home(server, stranger):
    server.serve_frontend(body=PAGE)
    config_home = stranger.own_dir("config")
    data_home = stranger.own_dir("data")
    app = stranger.start(XDG_CONFIG_HOME=str(config_home), XDG_DATA_HOME=str(data_home))
    assert open_and_close(server, app) == 0
    assert without_glib_no_entry_warnings(app.stderr()) == []
    assert (data_home / IDENTIFIER).is_dir()
    assert (config_home / IDENTIFIER / ".window-state.json").is_file()


@pytest.fixture
def passwd_entry(stranger, tmp_path):
    """The stranger's entry in a copy of the password database bind-mounted over the real one
    (inside this test file's mount namespace only); yields the entry's home directory."""
    home = stranger.own_dir("entry-home")
    # A lived-in home: the graphics driver of the engine's processes keeps its shader cache in
    # ~/.cache and reports on standard error when it cannot create it.
    (home / ".cache").mkdir()
    os.chown(home / ".cache", stranger.uid, stranger.uid)
    copy = tmp_path / "passwd"
    copy.write_text(Path("/etc/passwd").read_text() +
                    f"brqstranger:x:{stranger.uid}:{stranger.uid}::{home}:/bin/sh\n")
    copy.chmod(0o644)
    subprocess.run(["mount", "--bind", str(copy), "/etc/passwd"], check=True)
    try:
        yield home
    finally:
        subprocess.run(["umount", "/etc/passwd"], check=True)


def test_an_empty_home_falls_back_to_the_password_database_entry(server, stranger, passwd_entry):
    server.serve_frontend(body=PAGE)
    app = stranger.start(HOME="")
    assert open_and_close(server, app) == 0
    assert app.stderr() == ""
    assert (passwd_entry / ".local/share" / IDENTIFIER).is_dir()
    assert (passwd_entry / ".config" / IDENTIFIER / ".window-state.json").is_file()
    assert files_named(stranger.workdir, IDENTIFIER) == []
