"""What the program is known by from outside: the values a user, the host and the desktop see."""

TITLE = "Brisquel"
IDENTIFIER = "com.varnolux.tindral.desktop"
FRONTEND_URL = "https://www.varnolux.com/?app=tindral"
USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/126.0.0.0 Safari/537.36 VarnoluxApp/tindral VarnoluxDesktop/1.0")
WIDTH, HEIGHT = 1280, 820
BACKGROUND = (0x00, 0x72, 0xCE)
STARTUP_FAILURE_STATUS = 101


def web_data_dir(desktop):
    """The web engine's data directory for the desktop's XDG_DATA_HOME."""
    return desktop.data_home / IDENTIFIER


def window_state_file(desktop):
    return desktop.config_home / IDENTIFIER / ".window-state.json"
