"""A standard WebDriver client drives window "main" through the web engine's own driver."""

import json
import os
import signal
import threading

import pytest
from selenium.common.exceptions import InvalidSessionIdException, WebDriverException
from urllib3.exceptions import ReadTimeoutError
from selenium.webdriver.common.by import By

from rig import product, x11
from rig.app import binary
from rig.bus_monitor import BusMonitor
from rig.pages import html
from rig.single_instance import forwarded_calls, name_has_owner, name_requests, owner_pid
from rig.wait import SCALE, hold_still, wait_equal, wait_for
from rig.webdriver import (WebDriverService, browser_options, recorded_browser_options,
                           remote_session)

GREETING_PAGE = html("document.getElementById('greeting').textContent = 'Merhaba from the host';",
                     body="<p id='greeting'>not yet</p>")


WINDOW_TITLE = f"^{product.TITLE}$"


def start_service(desktop, tmp_path, value, name="webdriver"):
    env = desktop.env()
    if value is not None:
        env["BRISQUEL_AUTOMATION"] = value
    return WebDriverService(tmp_path, env, name)


def all_within(seconds, what, actions):
    """Runs every action at once, each on a thread of its own, and fails if any has not returned
    after `seconds`; the first error raised by one of them is raised. Returns their values.
    A call left hanging ends when the test stops the service it waits for."""
    outcomes = [{} for _ in actions]

    def run(action, outcome):
        try:
            outcome["value"] = action()
        except BaseException as error:  # handed to the test's thread below
            outcome["error"] = error

    workers = [threading.Thread(target=run, args=(action, outcome), name=what, daemon=True)
               for action, outcome in zip(actions, outcomes)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join(seconds * SCALE)
        if worker.is_alive():
            raise AssertionError(f"{what} had not returned after {seconds * SCALE:.0f} s")
    for outcome in outcomes:
        if "error" in outcome:
            raise outcome["error"]
    return [outcome.get("value") for outcome in outcomes]


def within(seconds, what, action):
    """Runs `action` and fails if it has not returned after `seconds`; its own error is raised."""
    return all_within(seconds, what, [action])[0]


def new_session(service, options, what="the new session"):
    """A session whose start and every later request are bounded: a program that never answers
    the driver fails the test instead of hanging it."""
    return within(60, what, lambda: remote_session(service, options, timeout=60))


def drive_the_greeting(service, options, what):
    """A whole session: it starts, reads the page of its own window and quits."""
    session = new_session(service, options, what)
    session.get(product.FRONTEND_URL)
    assert session.current_url == product.FRONTEND_URL
    assert session.find_element(By.ID, "greeting").text == "Merhaba from the host"
    within(10, f"quit() of {what}", session.quit)


def files_under(home):
    """The files in a home folder, less the graphics driver's shader cache, which any program
    that draws with it may fill."""
    shaders = home / ".cache" / "mesa_shader_cache"
    return {path for path in home.rglob("*") if not path.is_dir() and shaders not in path.parents}


def ended_like_a_users_close(desktop, run):
    """The program has gone the way a user's close ends it: status 0, geometry saved, nothing on
    its standard streams."""
    wait_for(lambda: run.status() is not None, 10, "the program's exit status")
    assert run.status() == 0, run.stderr()[-2000:]
    saved = json.loads(product.window_state_file(desktop).read_text())["main"]
    assert (saved["width"], saved["height"]) == (product.WIDTH, product.HEIGHT)
    assert run.stdout() == "", "the program wrote to standard output"
    assert run.stderr() == ""


def test_each_of_three_sessions_in_a_row_ends_with_the_program(server, desktop, tmp_path):
    server.serve_frontend(body=GREETING_PAGE)
    service = start_service(desktop, tmp_path, "true")
    runs = []
    try:
        for number in (1, 2, 3):
            product.window_state_file(desktop).unlink(missing_ok=True)
            options, run = recorded_browser_options(binary(), tmp_path, f"brisquel-{number}")
            runs.append(run)
            session = remote_session(service, options)
            session.get(product.FRONTEND_URL)
            assert session.find_element(By.ID, "greeting").text == "Merhaba from the host"
            within(10, f"quit() of session {number}", session.quit)
            ended_like_a_users_close(desktop, run)
    finally:
        service.stop()
        for run in runs:
            run.end()


def test_closing_the_sessions_only_window_ends_the_program(server, desktop, tmp_path):
    server.serve_frontend(body=GREETING_PAGE)
    service = start_service(desktop, tmp_path, "true")
    options, run = recorded_browser_options(binary(), tmp_path, "brisquel-1")
    try:
        session = remote_session(service, options)
        session.get(product.FRONTEND_URL)
        within(10, "the close-window command", session.close)
        ended_like_a_users_close(desktop, run)
        within(10, "quit() after the window closed", session.quit)
    finally:
        service.stop()
        run.end()


def test_a_webdriver_session_drives_the_windows_own_web_view(server, desktop, tmp_path):
    server.serve_frontend(body=GREETING_PAGE)
    service = start_service(desktop, tmp_path, "true")
    options, stdout_path, _ = browser_options(binary(), tmp_path, "brisquel-1")
    session = None
    try:
        session = remote_session(service, options)
        window = wait_for(lambda: x11.find_windows(desktop.display, f"^{product.TITLE}$"), 30,
                          "the program's window")
        session.get(product.FRONTEND_URL)
        assert session.current_url == product.FRONTEND_URL
        greeting = session.find_element(By.ID, "greeting")
        assert greeting.text == "Merhaba from the host"
        # The document is the one the window shows: the shell's own scripts are in it, the
        # configured user agent fetched it, and it is still the program's only window.
        seen = session.execute_script(
            "return {shell: window.__BRISQUEL_SHELL__ === true, label: "
            "window.__brisquel.metadata.currentWindow.label, agent: navigator.userAgent, "
            "sum: arguments[0] + arguments[1]};", 40, 2)
        assert seen == {"shell": True, "label": "main", "agent": product.USER_AGENT, "sum": 42}
        assert server.requests("/")[-1].headers.get("User-Agent") == product.USER_AGENT
        assert len(session.window_handles) == 1
        assert x11.find_windows(desktop.display, f"^{product.TITLE}$") == window
    finally:
        if session is not None:
            session.quit()
        service.stop()
    assert stdout_path.read_text() == "", "the program wrote to standard output"


def test_without_the_switch_no_session_reaches_the_program(server, desktop, tmp_path):
    server.serve_frontend(body=html("report('webdriver', {value: navigator.webdriver === true});"))
    service = start_service(desktop, tmp_path, "TRUE")
    options, stdout_path, _ = browser_options(binary(), tmp_path, "brisquel-1")
    try:
        # The program starts as it does without a driver, and its web view is not automated.
        with pytest.raises((WebDriverException, ReadTimeoutError)):
            remote_session(service, options, timeout=20)
        assert server.wait_report("webdriver")["value"] is False
        assert len(x11.find_windows(desktop.display, f"^{product.TITLE}$")) == 1
    finally:
        service.stop()
    assert stdout_path.read_text() == "", "the program wrote to standard output"


# --- beside the user's own instance -----------------------------------------------------------

def still_the_users_instance(desktop, users, users_window):
    """The user's instance runs on as the owner of the name, and its window is the only one."""
    assert users.running()
    assert owner_pid(desktop) == users.process.pid
    wait_equal(lambda: x11.find_windows(desktop.display, WINDOW_TITLE), [users_window], 10,
               "the user's window alone")


def test_a_session_while_the_users_instance_runs_leaves_that_instance_alone(server, desktop, start_app,
                                                                            tmp_path):
    server.serve_frontend(body=GREETING_PAGE)
    users = start_app(name="users")
    users_window = users.wait_window()
    monitor = BusMonitor(desktop, desktop.bus_address, tmp_path / "monitor.log")
    service = start_service(desktop, tmp_path, "true")
    options, run = recorded_browser_options(binary(), tmp_path, "driven")
    try:
        drive_the_greeting(service, options, "the session")
        ended_like_a_users_close(desktop, run)
        monitor.settle()
        # The driven program neither handed over nor claimed the name.
        assert forwarded_calls(monitor) == []
        assert name_requests(monitor) == []
    finally:
        service.stop()
        run.end()
        monitor.close()
    still_the_users_instance(desktop, users, users_window)


def test_two_sessions_at_once_each_drive_a_program_of_their_own(server, desktop, tmp_path):
    server.serve_frontend(body=GREETING_PAGE)
    monitor = BusMonitor(desktop, desktop.bus_address, tmp_path / "monitor.log")
    services, runs = [], []
    try:
        for number in (1, 2):
            services.append(start_service(desktop, tmp_path, "true", f"webdriver-{number}"))
            options, run = recorded_browser_options(binary(), tmp_path, f"driven-{number}")
            runs.append((options, run))
        all_within(120, "two sessions at once",
                   [lambda service=service, options=options, number=number:
                    drive_the_greeting(service, options, f"session {number}")
                    for number, service, (options, _) in zip((1, 2), services, runs)])
        for _, run in runs:
            ended_like_a_users_close(desktop, run)
        monitor.settle()
        assert forwarded_calls(monitor) == []
        assert name_requests(monitor) == []
    finally:
        for service in services:
            service.stop()
        for _, run in runs:
            run.end()
        monitor.close()
    assert not name_has_owner(desktop)


def test_a_launch_during_a_session_becomes_the_users_instance(server, desktop, start_app, tmp_path):
    server.serve_frontend(body=GREETING_PAGE)
    monitor = BusMonitor(desktop, desktop.bus_address, tmp_path / "monitor.log")
    service = start_service(desktop, tmp_path, "true")
    options, run = recorded_browser_options(binary(), tmp_path, "driven")
    try:
        session = new_session(service, options)
        session.get(product.FRONTEND_URL)
        # The user's own launch finds no instance to hand over to: it runs as the one instance.
        users = start_app(name="users")
        def users_owns_the_name():
            assert users.running(), f"the user's launch ended: {users.process.returncode}"
            return owner_pid(desktop) == users.process.pid
        wait_for(users_owns_the_name, 30, "the user's launch to own the name")
        wait_for(lambda: len(x11.find_windows(desktop.display, WINDOW_TITLE)) == 2, 30,
                 "the user's window beside the driven one")
        assert session.find_element(By.ID, "greeting").text == "Merhaba from the host"
        within(10, "quit()", session.quit)
        ended_like_a_users_close(desktop, run)
        # A later launch of the user's still comes forward to the user's instance.
        second = start_app(name="second")
        assert second.wait_exit(30, "the later launch to hand over") == 0
        assert second.stderr() == ""
        monitor.settle()
        assert [argv[0] for argv, _ in forwarded_calls(monitor)] == [binary()]
        assert len(name_requests(monitor)) == 2, "only the user's two launches ask for the name"
    finally:
        service.stop()
        run.end()
        monitor.close()
    assert users.running()
    assert owner_pid(desktop) == users.process.pid


def test_a_killed_driver_ends_its_program_like_a_users_close(server, desktop, tmp_path):
    server.serve_frontend(body=GREETING_PAGE)
    service = start_service(desktop, tmp_path, "true")
    options, run = recorded_browser_options(binary(), tmp_path, "driven")
    try:
        session = new_session(service, options)
        session.get(product.FRONTEND_URL)
        assert session.find_element(By.ID, "greeting").text == "Merhaba from the host"
        service.process.kill()
        service.process.wait()
        ended_like_a_users_close(desktop, run)
        assert not x11.find_windows(desktop.display, WINDOW_TITLE)
    finally:
        service.stop()
        run.end()


def test_a_driven_program_keeps_no_web_data(server, desktop, tmp_path):
    server.serve_frontend(body=html("""
      document.cookie = 'kept=yes; max-age=86400; path=/; secure';
      localStorage.setItem('kept', 'yes');
      indexedDB.open('kept').onsuccess = () =>
        report('stored', {cookie: document.cookie, local: localStorage.getItem('kept')});
    """))
    service = start_service(desktop, tmp_path, "true")
    options, run = recorded_browser_options(binary(), tmp_path, "driven")
    data_dir = product.web_data_dir(desktop)
    before = files_under(desktop.home)
    try:
        session = new_session(service, options)
        session.get(product.FRONTEND_URL)
        stored = server.wait_report("stored")
        assert (stored["cookie"], stored["local"]) == ("kept=yes", "yes")
        hold_still(data_dir.exists, 3, "the web data directory appearing")
        within(10, "quit()", session.quit)
        ended_like_a_users_close(desktop, run)
    finally:
        service.stop()
        run.end()
    assert not data_dir.exists(), sorted(str(p) for p in data_dir.rglob("*"))
    # Nor does the engine keep them in a default place of its own: the window's state is all
    # that the run leaves in the home folder.
    assert files_under(desktop.home) - before == {product.window_state_file(desktop)}


def test_a_driven_program_killed_mid_session_fails_the_session_at_once(server, desktop, start_app,
                                                                        tmp_path):
    server.serve_frontend(body=GREETING_PAGE)
    users = start_app(name="users")
    users_window = users.wait_window()
    service = start_service(desktop, tmp_path, "true")
    options, run = recorded_browser_options(binary(), tmp_path, "driven")
    try:
        session = new_session(service, options)
        session.get(product.FRONTEND_URL)
        os.kill(run.pid(), signal.SIGKILL)
        wait_equal(run.status, 128 + signal.SIGKILL, 10, "the driven program's end")
        # The driver sees its program gone: the next command fails instead of waiting.
        with pytest.raises(InvalidSessionIdException):
            within(10, "a command after the program died", lambda: session.title)
        within(10, "quit() after the program died", session.quit)
    finally:
        service.stop()
        run.end()
    still_the_users_instance(desktop, users, users_window)
