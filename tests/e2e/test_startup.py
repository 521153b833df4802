"""Start-up failures the user can meet: no graphical display."""

import pytest

from rig.pages import html
from rig.product import STARTUP_FAILURE_STATUS

GTK_FAILURE = "Failed to initialize gtk backend!: "


@pytest.mark.parametrize("instance_running", [False, True],
                         ids=["first-launch", "second-launch"])
def test_without_a_display_start_up_fails_with_the_gtk_message(
        server, start_app, instance_running):
    if instance_running:
        # A running instance owns the bus name; a display-less second launch must still fail at
        # the windowing layer, before it could hand anything over.
        server.serve_frontend(body=html())
        start_app().wait_window()
    run = start_app(env={"DISPLAY": None, "WAYLAND_DISPLAY": None}, name="no-display")
    assert run.wait_exit(30, "the program without a display to give up") == \
        STARTUP_FAILURE_STATUS
    assert GTK_FAILURE in run.stderr()
    assert run.stdout() == ""
