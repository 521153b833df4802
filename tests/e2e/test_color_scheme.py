"""The desktop's colour-scheme preference, read from the settings portal at start and followed
while the program runs, as the page's `prefers-color-scheme` sees it."""

import pytest

from rig.desktop_portal import DesktopPortal
from rig.pages import html
from rig.settings_portal import DARK, LIGHT, NO_PREFERENCE, SettingsPortal
from rig.wait import hold_still, wait_for

# Reports the media query's state at load and every change event after it, numbered.
PAGE = html("""
const query = matchMedia('(prefers-color-scheme: dark)');
let changes = 0;
query.addEventListener('change', (event) => {
  changes += 1;
  report('change-' + changes, {matches: event.matches, now: query.matches});
});
report('loaded', {matches: query.matches});
""")


@pytest.fixture
def settings_portal(desktop):
    return lambda mode, answer="now": SettingsPortal.start(desktop, mode, answer)


def start_and_load(server, start_app):
    server.serve_frontend(body=PAGE)
    app = start_app()
    app.wait_window()
    return app, server.wait_report("loaded", timeout=30)["matches"]


def expect_change(server, number, dark):
    change = server.wait_report(f"change-{number}", timeout=20)
    assert (change["matches"], change["now"]) == (dark, dark), change


@pytest.mark.parametrize("mode, dark", [(DARK, True), (LIGHT, False), (NO_PREFERENCE, False)])
def test_the_portal_value_at_start_decides_the_page_scheme(server, start_app, settings_portal,
                                                           mode, dark):
    settings_portal(mode)
    _, matches = start_and_load(server, start_app)
    assert matches is dark


# The stand-in, and the machine's own portal with its GTK back end reading GSettings.
@pytest.mark.parametrize("portal_kind", [SettingsPortal, DesktopPortal],
                         ids=["stand-in", "desktop-portal"])
def test_a_change_announced_by_the_portal_reaches_the_page_each_time(server, desktop, start_app,
                                                                    portal_kind):
    portal = portal_kind.start(desktop, DARK)
    _, matches = start_and_load(server, start_app)
    assert matches is True
    portal.set_color_scheme(LIGHT)
    expect_change(server, 1, False)
    portal.set_color_scheme(DARK)
    expect_change(server, 2, True)
    portal.set_color_scheme(NO_PREFERENCE)
    expect_change(server, 3, False)


@pytest.mark.parametrize("mode", [None, "without-setting", "silent"],
                         ids=["no-portal", "without-setting", "silent-portal"])
def test_without_an_answer_the_page_keeps_the_engine_default_and_the_program_runs(
        server, start_app, settings_portal, mode):
    if mode is not None:
        settings_portal(mode)
    app, matches = start_and_load(server, start_app)
    assert matches is False
    assert app.running()
    app.close_via_window_manager()
    assert app.wait_exit() == 0
    assert app.stderr() == ""


def test_a_portal_that_never_answers_the_read_is_still_followed_afterwards(server, start_app,
                                                                           settings_portal):
    portal = settings_portal("silent")
    start_and_load(server, start_app)
    portal.set_color_scheme(DARK)
    expect_change(server, 1, True)


def test_an_answer_from_a_portal_still_starting_up_is_applied(server, start_app, settings_portal):
    # 700 ms: a portal started on demand at login is that slow, longer than the window waits.
    settings_portal(DARK, answer=0.7)
    _, matches = start_and_load(server, start_app)
    # The answer may still come before the page has loaded; either way the page ends dark.
    if not matches:
        expect_change(server, 1, True)


def held_read(portal):
    return wait_for(portal.held_reads, 20, "the program's Read to reach the portal")


def test_an_answer_given_after_the_page_has_loaded_is_applied(server, start_app, settings_portal):
    portal = settings_portal(DARK, answer="held")
    _, matches = start_and_load(server, start_app)
    assert matches is False
    held_read(portal)
    portal.answer_held_reads()
    expect_change(server, 1, True)


def test_a_late_answer_older_than_an_announced_change_is_dropped(server, start_app,
                                                                 settings_portal):
    portal = settings_portal(LIGHT, answer="held")
    start_and_load(server, start_app)
    held_read(portal)
    portal.set_color_scheme(DARK)
    expect_change(server, 1, True)
    # The answer still says light, the value when the Read came in.
    portal.answer_held_reads()
    hold_still(lambda: [r for r in server.reports() if r.get("kind") == "change-2"], 3,
               "the stale answer turning the page light")
    portal.set_color_scheme(NO_PREFERENCE)
    expect_change(server, 2, False)


def test_a_portal_that_comes_later_is_followed(server, start_app, settings_portal):
    start_and_load(server, start_app)
    settings_portal(NO_PREFERENCE).set_color_scheme(DARK)
    expect_change(server, 1, True)


# Asks for /after until the test serves it, then reports the media query once more.
AFTER = html("""
report('loaded', {matches: matchMedia('(prefers-color-scheme: dark)').matches});
async function poll() {
  const answer = await fetch('/after', {cache: 'no-store'});
  if (answer.ok)
    report('after', {matches: matchMedia('(prefers-color-scheme: dark)').matches});
  else
    setTimeout(poll, 200);
}
poll();
""")


def test_the_bus_going_away_leaves_the_scheme_and_the_window(server, desktop, start_app,
                                                            settings_portal):
    settings_portal(DARK)
    server.serve_frontend(body=AFTER)
    app = start_app()
    app.wait_window()
    assert server.wait_report("loaded", timeout=30)["matches"] is True
    daemon = desktop.bus_process
    daemon.kill()
    daemon.wait(10)
    server.route("/after", body="go")
    assert server.wait_report("after", timeout=30)["matches"] is True
    assert app.running()
    app.close_via_window_manager()
    assert app.wait_exit() == 0
