"""The machine's own settings portal on a test's private session bus, the best peer there is.

On Debian the portal's front end (xdg-desktop-portal) hands the Settings interface to its GTK
back end (xdg-desktop-portal-gtk), which reports the colour scheme that GSettings holds under
org.gnome.desktop.interface color-scheme and announces its changes. GSettings keeps it in dconf:
a dconf service of the test's own writes the test's home folder, so the machine's settings are
never read or touched. The rig's bus starts nothing on demand, so all three are started here, in
the order each needs the one before, and are ended with the desktop.

From a test: DesktopPortal.start(desktop, mode), with mode DARK, LIGHT or NO_PREFERENCE as for
the stand-in; `.set_color_scheme(n)` changes the GSettings key, as the desktop's own settings do.
"""

from .bus import bus_call
from .settings_portal import DARK, LIGHT, NO_PREFERENCE, SERVICE
from .wait import wait_for

# The GSettings value for each number the portal reports.
SCHEME_NAMES = {DARK: "prefer-dark", LIGHT: "prefer-light", NO_PREFERENCE: "default"}

DCONF = ("/usr/libexec/dconf-service", "ca.desrt.dconf")
BACK_END = ("/usr/libexec/xdg-desktop-portal-gtk", "org.freedesktop.impl.portal.desktop.gtk")
FRONT_END = ("/usr/libexec/xdg-desktop-portal", SERVICE)


class DesktopPortal:
    def __init__(self, desktop):
        self.desktop = desktop

    @classmethod
    def start(cls, desktop, mode):
        portal = cls(desktop)
        portal._start("dconf", *DCONF)
        # Set before the back end starts, so its first answer is already this one.
        portal.set_color_scheme(mode)
        portal._start("portal-gtk", *BACK_END)
        # The front end picks the back ends listed for the current desktop.
        portal._start("xdg-desktop-portal", *FRONT_END, XDG_CURRENT_DESKTOP="GNOME")
        return portal

    def _start(self, name, program, bus_name, **extra_env):
        log = self.desktop.directory / f"{name}.log"
        with open(log, "wb") as output:
            # Ended with the desktop, by its own id.
            process = self.desktop._spawn([program], env={**self.desktop.env(), **extra_env},
                                          stdout=output, stderr=output)

        def owned():
            if process.poll() is not None:
                raise AssertionError(f"{program} ended with status {process.returncode}; see {log}")
            done = bus_call(self.desktop, "NameHasOwner", bus_name)
            assert done.returncode == 0, done.stderr
            return done.stdout.strip() == "(true,)"
        wait_for(owned, 20, f"{program} to own {bus_name}")

    def set_color_scheme(self, mode):
        done = self.desktop.run("gsettings", "set", "org.gnome.desktop.interface", "color-scheme",
                                SCHEME_NAMES[mode])
        assert done.returncode == 0, done.stderr
