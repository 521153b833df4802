"""The hosted application's web data outlives the process, in the web data directory."""

from rig.pages import html
from rig.product import web_data_dir

COOKIE_PAGE = html("""
const had = document.cookie;
document.cookie = 'visit=kept; Max-Age=86400; Path=/; Secure; SameSite=Lax';
report('cookies', {before: had, after: document.cookie});
""")


def run_once(server, start_app, name):
    app = start_app(name=name)
    app.wait_window()
    seen = server.wait_report("cookies", what=f"the page of the {name} run to report its cookies")
    app.close_via_window_manager()
    assert app.wait_exit(20, f"the {name} run to exit") == 0
    return seen


def test_cookie_set_by_the_page_survives_a_restart(server, start_app, desktop):
    server.serve_frontend(body=COOKIE_PAGE)
    first = run_once(server, start_app, "first")
    assert first["before"] == "" and "visit=kept" in first["after"]

    cookies = web_data_dir(desktop) / "cookies"
    assert cookies.is_file(), f"no cookie file at {cookies}"
    lines = [line.split("\t") for line in cookies.read_text().splitlines()
             if "\t" in line and not line.startswith("# ")]
    assert any(f[0].endswith("www.varnolux.com") and f[5:7] == ["visit", "kept"] for f in lines), \
        f"the cookie is not in the text file: {cookies.read_text()!r}"

    server.reset()
    server.serve_frontend(body=COOKIE_PAGE)
    second = run_once(server, start_app, "second")
    assert "visit=kept" in second["before"]
    assert "visit=kept" in server.requests("/")[0].headers.get("Cookie", "")
