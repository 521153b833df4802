"""The program as the Debian package installs it: started from its installed path, it opens its
window on the hosted application and ends with status 0 when the window is closed.
Run by tests/package/run.sh (BRISQUEL_BINARY=<the test's own root>/usr/bin/Brisquel), not picked
up as a test_ file."""

from rig import product
from rig.pages import html


def test_installed_program_opens_and_closes(server, start_app):
    server.serve_frontend(body=html("report('loaded', {ua: navigator.userAgent});"))
    app = start_app()
    app.wait_window()
    assert server.wait_report("loaded")["ua"] == product.USER_AGENT
    app.close_via_window_manager()
    assert app.wait_exit() == 0
