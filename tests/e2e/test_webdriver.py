"""A standard WebDriver client drives window "main" through the web engine's own driver."""

import json
import threading

import pytest
from selenium.common.exceptions import WebDriverException
from urllib3.exceptions import ReadTimeoutError
from selenium.webdriver.common.by import By

from rig import product, x11
from rig.app import binary
from rig.pages import html
from rig.wait import SCALE, wait_for
from rig.webdriver import (WebDriverService, browser_options, recorded_browser_options,
                           remote_session)

GREETING_PAGE = html("document.getElementById('greeting').textContent = 'Merhaba from the host';",
                     body="<p id='greeting'>not yet</p>")


def start_service(desktop, tmp_path, value):
    env = desktop.env()
    if value is not None:
        env["BRISQUEL_AUTOMATION"] = value
    return WebDriverService(tmp_path, env)


def within(seconds, what, action):
    """Runs `action` and fails if it has not returned after `seconds`; its own error is raised.
    A call left hanging ends when the test stops the service it waits for."""
    outcome = {}

    def run():
        try:
            outcome["value"] = action()
        except BaseException as error:  # handed to the test's thread below
            outcome["error"] = error

    worker = threading.Thread(target=run, name=what, daemon=True)
    worker.start()
    worker.join(seconds * SCALE)
    if worker.is_alive():
        raise AssertionError(f"{what} had not returned after {seconds * SCALE:.0f} s")
    if "error" in outcome:
        raise outcome["error"]
    return outcome.get("value")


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
