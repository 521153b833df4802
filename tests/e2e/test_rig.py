"""The rig checks itself without the program: names, trust, the test server and the desktop."""

import json
import os
import shutil
import socket
import subprocess
from pathlib import Path

import pytest

from rig import x11
from rig.bus import bus_call
from rig.desktop import SCREEN, Desktop
from rig.processes import ProcessEnded
from rig.server import Page
from rig.wait import WaitTimeout, wait_for


def curl(*args):
    # No --cacert: the point is that the bind-mounted system bundle trusts the test CA.
    return subprocess.run(["curl", "-sS", "--max-time", "20", *args], capture_output=True,
                          text=True, timeout=30)


def test_maker_names_resolve_to_loopback_with_addrconfig(test_host):
    for name in ("www.varnolux.com", "varnolux.com", "other.varnolux.com"):
        infos = socket.getaddrinfo(name, 443, socket.AF_UNSPEC, socket.SOCK_STREAM, 0,
                                   socket.AI_ADDRCONFIG)
        assert {info[4][0] for info in infos} == {"127.0.0.1"}, name


@pytest.mark.parametrize("url", ["https://www.varnolux.com/?app=tindral",
                                 "https://varnolux.com:8443/?app=tindral",
                                 "http://other.varnolux.com/?app=tindral"])
def test_frontend_is_served_over_trusted_tls_and_recorded(server, url):
    server.serve_frontend(body="frontend page")
    server.route("/", body="bare root")
    result = curl("-A", "probe-agent/1", url)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "frontend page"
    request = server.wait_request("/")
    assert request.target == "/?app=tindral"
    assert request.headers["User-Agent"] == "probe-agent/1"
    assert request.host == url.split("/")[2].split(":")[0]


def test_server_certificate_is_trusted_only_through_the_test_ca(server):
    # The bundle must hold the test CA and nothing that makes every certificate pass.
    result = curl("--cacert", "/dev/null", "https://www.varnolux.com/")
    assert result.returncode != 0


def test_routes_by_host_and_path_and_unknown_paths_404(server):
    server.route("/x", body="any host")
    server.route("other.varnolux.com/x", body="other host")
    assert curl("https://www.varnolux.com/x").stdout == "any host"
    assert curl("https://other.varnolux.com/x").stdout == "other host"
    assert curl("-o", "/dev/null", "-w", "%{http_code}", "https://www.varnolux.com/nothing"
                ).stdout == "404"


def test_reports_are_collected_and_waits_are_bounded(server):
    body = json.dumps({"kind": "hello", "value": [1, 2]})
    result = curl("-X", "POST", "-H", "Content-Type: text/plain", "--data-binary", body,
                  "https://www.varnolux.com/__report")
    assert result.returncode == 0, result.stderr
    assert server.wait_report("hello", timeout=5)["value"] == [1, 2]
    with pytest.raises(WaitTimeout, match='report of kind "absent"'):
        server.wait_report("absent", timeout=0.3)


def test_delayed_page_is_held_back(server):
    server.route("/slow", Page(body="late", delay=1.0))
    result = curl("-w", " %{time_total}", "https://www.varnolux.com/slow")
    body, seconds = result.stdout.rsplit(" ", 1)
    assert body == "late" and float(seconds) >= 0.9


def test_desktop_has_a_window_manager_a_bus_and_a_readable_screen(desktop, tmp_path):
    assert desktop.display.startswith(":")
    assert desktop.bus_address.startswith("unix:")
    bus = bus_call(desktop, "GetId")
    assert bus.returncode == 0, bus.stderr
    shot = x11.Screenshot(desktop.display, tmp_path / "root.png")
    assert (shot.width, shot.height) == SCREEN
    assert (tmp_path / "root.png").stat().st_size > 0

    # A plain X client stands in for the program: find it by title, read it, close it via the WM.
    env = desktop.env()
    client = subprocess.Popen(["xmessage", "-title", "Brisquel", "-geometry", "+200+100", "hi"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wait_for(lambda: (x11.find_windows(desktop.display, "^Brisquel$") or [None])[0],
                          10, "the xmessage window")
        assert x11.window_title(desktop.display, window) == "Brisquel"
        assert x11.geometry(desktop.display, window).width > 0
        assert x11.cardinals(x11.window_property(desktop.display, window,
                                                 "_NET_FRAME_EXTENTS")) is not None
        x11.close_via_window_manager(desktop.display, window)
        client.wait(10)
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()


def test_an_x_server_that_ends_before_reporting_a_display_is_started_once_more(tmp_path,
                                                                                monkeypatch):
    # A stand-in Xvfb that gives up on each of its first $FAILS starts, then runs the real one.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    real = shutil.which("Xvfb")
    counter = tmp_path / "starts"
    fake = bin_dir / "Xvfb"
    fake.write_text("#!/bin/sh\n"
                    f"echo start >> {counter}\n"
                    f'[ "$(wc -l < {counter})" -le "$FAILS" ] && exit 1\n'
                    f'exec {real} "$@"\n')
    fake.chmod(0o755)
    monkeypatch.setenv("PATH", f"{bin_dir}:{os.environ['PATH']}")

    monkeypatch.setenv("FAILS", "1")
    desktop = Desktop(tmp_path / "once", window_manager=False)
    try:
        assert desktop.display.startswith(":")
        assert counter.read_text().count("start") == 2
    finally:
        desktop.close()

    # A server that keeps failing is reported, after the second start.
    counter.unlink()
    monkeypatch.setenv("FAILS", "5")
    with pytest.raises(ProcessEnded):
        Desktop(tmp_path / "always", window_manager=False)
    assert counter.read_text().count("start") == 2


def test_a_desktop_whose_bus_does_not_start_leaves_no_x_server_behind(tmp_path, monkeypatch):
    # The real Xvfb, noting its process id; a bus daemon that fails at once.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    pid_file = tmp_path / "xvfb.pid"
    (bin_dir / "Xvfb").write_text(f'#!/bin/sh\necho $$ > {pid_file}\nexec {shutil.which("Xvfb")} "$@"\n')
    (bin_dir / "dbus-daemon").write_text("#!/bin/sh\nexit 1\n")
    for fake in bin_dir.iterdir():
        fake.chmod(0o755)
    monkeypatch.setenv("PATH", f"{bin_dir}:{os.environ['PATH']}")

    with pytest.raises(ProcessEnded):
        Desktop(tmp_path / "no-bus", window_manager=False)
    xvfb = int(pid_file.read_text())
    assert not Path(f"/proc/{xvfb}").exists(), "the X server outlived the failed desktop"
