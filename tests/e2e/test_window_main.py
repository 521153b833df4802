"""Window "main" as the user, the window manager and the maker's host see it."""

import pytest

from rig import product, x11
from rig.desktop import SCREEN
from rig.pages import html
from rig.server import Page
from rig.wait import hold_still, wait_equal, wait_for

CENTRED = ((SCREEN[0] - product.WIDTH) // 2, (SCREEN[1] - product.HEIGHT) // 2)


def inner_area(app):
    g = app.geometry()
    return (g.x, g.y, g.width, g.height)


def fields(report, *names):
    """The named fields of a page report (the server adds its own, such as the time received)."""
    return {name: report.get(name) for name in names}


def window_colours(app):
    return x11.Screenshot(app.display).colours(app.geometry())


def test_window_is_titled_frameless_centred_and_carries_the_icon(server, start_app):
    server.serve_frontend(body=html("report('loaded');"))
    app = start_app()
    window = app.wait_window()
    assert x11.window_title(app.display, window) == product.TITLE
    wait_equal(lambda: inner_area(app), (*CENTRED, product.WIDTH, product.HEIGHT), 20,
               "the window's inner area")
    # The window manager draws no frame around it.
    wait_equal(lambda: x11.cardinals(x11.window_property(app.display, window, "_NET_FRAME_EXTENTS")),
               [0, 0, 0, 0], 20, "the frame extents")
    icon = x11.cardinals(x11.window_property(app.display, window, "_NET_WM_ICON"))
    assert icon is not None and icon[:2] == [32, 32] and len(icon) >= 2 + 32 * 32
    state = x11.window_property(app.display, window, "_NET_WM_STATE", "32a") or ""
    assert "SKIP_TASKBAR" not in state and "SKIP_PAGER" not in state
    # The GTK application has no id, so GTK names none on the window.
    assert x11.window_property(app.display, window, "_GTK_APPLICATION_ID", "8u") is None
    server.wait_report("loaded")


def test_background_is_the_brand_colour_before_the_page_paints(server, start_app, tmp_path):
    server.serve_frontend(Page(body=html("report('late');", body="<p>late</p>"), delay=60))
    app = start_app()
    app.wait_window()
    server.wait_request("/")
    wait_equal(lambda: window_colours(app), {product.BACKGROUND}, 20,
               "the colours inside the window while the page is held back")
    x11.Screenshot(app.display, save_to=tmp_path / "held-page.png")
    server.release()
    server.wait_report("late")


def test_the_exact_user_agent_reaches_the_host_and_the_page(server, start_app):
    server.serve_frontend(body=html("report('ua', {value: navigator.userAgent});"))
    app = start_app()
    app.wait_window()
    assert server.wait_request("/").headers["User-Agent"] == product.USER_AGENT
    assert server.wait_report("ua")["value"] == product.USER_AGENT


def test_injected_names_reach_the_top_document_only(server, start_app):
    probe = """
      const internals = window.__brisquel;
      report(KIND, {
        shell: window.__BRISQUEL_SHELL__ === true,
        internals: typeof internals,
        invoke: internals ? typeof internals.invoke : null,
        label: internals && internals.metadata ? internals.metadata.currentWindow.label : null,
        ipc: typeof window.ipc,
        ipcFrozen: window.ipc ? Object.isFrozen(window.ipc) : null,
        page: typeof window.brisquel,
      });
    """
    server.serve_frontend(body=html(probe.replace("KIND", "'top'"),
                                    body='<iframe src="https://other.varnolux.com/frame.html"></iframe>'))
    server.route("other.varnolux.com/frame.html", body=html(probe.replace("KIND", "'frame'")))
    app = start_app()
    app.wait_window()
    names = ("shell", "internals", "invoke", "label", "ipc", "ipcFrozen", "page")
    assert fields(server.wait_report("top"), *names) == {
        "shell": True, "internals": "object", "invoke": "function", "label": "main",
        "ipc": "object", "ipcFrozen": True, "page": "object"}
    assert fields(server.wait_report("frame"), *names) == {
        "shell": False, "internals": "undefined", "invoke": None, "label": None,
        "ipc": "undefined", "ipcFrozen": None, "page": "undefined"}


def test_new_window_requests_open_nothing(server, start_app):
    server.serve_frontend(body=html("""
      const opened = window.open('https://www.varnolux.com/popup', '_blank');
      const link = document.getElementById('link');
      link.click();
      report('asked', {opened: opened === null ? 'null' : typeof opened});
    """, body='<a id="link" href="https://www.varnolux.com/linked" target="_blank">x</a>'))
    server.route("/popup", body="popup")
    server.route("/linked", body="linked")
    app = start_app()
    app.wait_window()
    server.wait_report("asked")
    hold_still(lambda: server.requests("/popup") + server.requests("/linked"), 3,
               "a request for the new window's page")
    assert len(x11.find_windows(app.display, ".+")) >= 1
    assert x11.find_windows(app.display, f"^{product.TITLE}$") == [app.window]


def test_a_cookie_set_by_the_page_survives_a_restart(server, start_app, desktop):
    server.serve_frontend(body=html("""
      if (!document.cookie.includes('kept=yes')) {
        document.cookie = 'kept=yes; max-age=86400; path=/; secure';
      }
      report('cookie', {value: document.cookie});
    """))
    first = start_app()
    first.wait_window()
    assert "kept=yes" in server.wait_report("cookie")["value"]
    cookies = product.web_data_dir(desktop) / "cookies"
    wait_for(lambda: cookies.exists() and "\tkept\tyes" in cookies.read_text(), 20,
             'the cookie in the text file "cookies"')
    first.close_via_window_manager()
    assert first.wait_exit(30) == 0

    server.reset()
    server.serve_frontend(body=html("report('cookie', {value: document.cookie});"))
    second = start_app()
    second.wait_window()
    assert "kept=yes" in server.wait_request("/").headers.get("Cookie", "")
    assert "kept=yes" in server.wait_report("cookie")["value"]


def test_the_back_button_becomes_a_mousedown_and_history_stays(server, start_app):
    # The frontend moves on to a second page, so a history move would show the first one again.
    server.serve_frontend(body=html("""
      window.addEventListener('pageshow', () => report('first-shown', {at: Date.now()}));
      if (!sessionStorage.getItem('moved')) {
        sessionStorage.setItem('moved', '1');
        location.href = '/second';
      }
    """))
    server.route("/second", body=html("""
      for (const type of ['mousedown', 'mouseup']) {
        document.addEventListener(type, (e) => report(type, {button: e.button, buttons: e.buttons,
                                                              bubbles: e.bubbles}));
      }
      report('second-ready', {history: history.length});
    """, body='<div style="position:fixed;inset:0"></div>'))
    app = start_app()
    app.wait_window()
    server.wait_report("second-ready")
    shown_before = len([r for r in server.reports() if r.get("kind") == "first-shown"])
    area = app.geometry()
    x11.click(app.display, 8, area.x + area.width // 2, area.y + area.height // 2)
    assert fields(server.wait_report("mousedown"), "button", "buttons", "bubbles") == {
        "button": 3, "buttons": 8, "bubbles": True}
    assert fields(server.wait_report("mouseup"), "button", "buttons", "bubbles") == {
        "button": 3, "buttons": 0, "bubbles": True}
    hold_still(lambda: len([r for r in server.reports() if r.get("kind") == "first-shown"])
               > shown_before, 3, "a move back in history")


def test_closing_from_the_page_leaves_the_window_showing_its_background(server, start_app):
    server.serve_frontend(body=html("report('closing').finally(() => window.close());",
                                    head="<style>html,body{background:#fff;height:100%}</style>"))
    app = start_app()
    app.wait_window()
    server.wait_report("closing")
    wait_equal(lambda: window_colours(app), {product.BACKGROUND}, 20,
               "the colours inside the window after the page closed its web view")
    assert app.running()
    assert x11.find_windows(app.display, f"^{product.TITLE}$") == [app.window]



def test_navigation_to_another_site_is_allowed_and_gets_the_scripts_again(server, start_app):
    server.serve_frontend(body=html("location.href = 'https://other.varnolux.com/elsewhere';"))
    server.route("other.varnolux.com/elsewhere", body=html(
        "report('elsewhere', {internals: typeof window.__brisquel, host: location.host});"))
    app = start_app()
    app.wait_window()
    assert fields(server.wait_report("elsewhere"), "internals", "host") == {
        "internals": "object", "host": "other.varnolux.com"}


@pytest.mark.parametrize("value, controlled", [("true", True), ("TRUE", False), ("1", False),
                                               (None, False)])
def test_automation_only_for_the_exact_value_true(server, start_app, value, controlled):
    server.serve_frontend(body=html("report('webdriver', {value: navigator.webdriver === true});"))
    app = start_app(env={"BRISQUEL_AUTOMATION": value})
    app.wait_window()
    assert server.wait_report("webdriver")["value"] is controlled
