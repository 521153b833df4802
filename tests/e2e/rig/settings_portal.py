"""A stand-in for the desktop's settings portal on a test's private session bus.

Run as a program (`/usr/bin/python3 settings_portal.py MODE [ANSWER]`) in the session's
environment; it prints "ready" once it owns the portal's name. MODE is the colour-scheme number it
holds, or "without-setting" (Read answers that there is no such setting), or "silent" (Read is
never answered). ANSWER says when a Read is answered: "now" (the default), a number of seconds
later (a portal that is still starting up), or "held" (only when the test says so). A late answer
carries the value the portal had when the Read arrived, as a portal that looked the value up and
then got stuck would send. Besides the portal's own interface it offers control methods on
org.brisquel.test.PortalControl: SetColorScheme(u) changes the number and announces the change as
the portal does, with SettingChanged; HeldReads() -> u counts the Reads held back;
AnswerHeldReads() answers them.

From a test, use SettingsPortal.start(desktop, mode, answer) (the `settings_portal` fixture).
"""

import subprocess
import sys
from pathlib import Path

SERVICE = "org.freedesktop.portal.Desktop"
OBJECT = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
CONTROL = "org.brisquel.test.PortalControl"
APPEARANCE = "org.freedesktop.appearance"
COLOR_SCHEME = "color-scheme"
DARK, LIGHT, NO_PREFERENCE = 1, 2, 0

# Read and ReadOne take and give the same; they differ in how deep the value is wrapped.
READ_METHODS = "".join(f"""
    <method name="{name}">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>""" for name in ("Read", "ReadOne"))

INTERFACES = f"""
<node>
  <interface name="{SETTINGS}">{READ_METHODS}
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="{CONTROL}">
    <method name="SetColorScheme"><arg type="u" name="value" direction="in"/></method>
    <method name="HeldReads"><arg type="u" name="count" direction="out"/></method>
    <method name="AnswerHeldReads"/>
  </interface>
</node>
"""


class SettingsPortal:
    """The running stand-in; `set_color_scheme` makes it announce a change."""

    def __init__(self, desktop, process):
        self.desktop = desktop
        self.process = process

    @classmethod
    def start(cls, desktop, mode, answer="now"):
        from .processes import read_line
        log = open(desktop.directory / "settings-portal.log", "wb")
        with log:
            # Ended with the desktop, by its own id.
            process = desktop._spawn(["/usr/bin/python3", str(Path(__file__).resolve()), str(mode),
                                      str(answer)],
                                     env=desktop.env(), stdout=subprocess.PIPE, stderr=log)
        line = read_line(process.stdout, 20, "the settings portal to own its name")
        assert line == "ready", f"the settings portal said {line!r}"
        return cls(desktop, process)

    def _control(self, method, *args):
        done = self.desktop.run("gdbus", "call", "--session", "--dest", SERVICE,
                                "--object-path", OBJECT, "--method", f"{CONTROL}.{method}", *args)
        assert done.returncode == 0, done.stderr
        return done.stdout.strip()

    def set_color_scheme(self, value):
        self._control("SetColorScheme", f"uint32 {value}")

    def held_reads(self):
        # gdbus prints the answer as "(uint32 N,)".
        return int(self._control("HeldReads").strip("(,)").split()[-1])

    def answer_held_reads(self):
        self._control("AnswerHeldReads")


def serve(mode, answer):
    from gi.repository import Gio, GLib

    state = {"scheme": None if mode in ("without-setting", "silent") else int(mode)}
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    silent = []  # unanswered calls of the silent mode stay alive here
    held = []  # answers the test has not let go yet

    def on_control(connection, method, parameters, invocation):
        if method == "HeldReads":
            invocation.return_value(GLib.Variant("(u)", (len(held),)))
            return
        if method == "AnswerHeldReads":
            while held:
                held.pop(0)()
            invocation.return_value(None)
            return
        state["scheme"] = parameters.unpack()[0]
        connection.emit_signal(None, OBJECT, SETTINGS, "SettingChanged",
                               GLib.Variant("(ssv)", (APPEARANCE, COLOR_SCHEME,
                                                      GLib.Variant("u", state["scheme"]))))
        invocation.return_value(None)

    def answer_read(method, parameters, invocation):
        namespace, key = parameters.unpack()
        if (namespace, key) != (APPEARANCE, COLOR_SCHEME) or state["scheme"] is None:
            return lambda: invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                                        "Requested setting not found")
        value = GLib.Variant("u", state["scheme"])
        # Read is the older call: it wraps the value in one more variant than ReadOne.
        if method == "Read":
            value = GLib.Variant("v", value)
        return lambda: invocation.return_value(GLib.Variant("(v)", (value,)))

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if interface == CONTROL:
            on_control(connection, method, parameters, invocation)
            return
        if mode == "silent":
            silent.append(invocation)
            return
        # The answer is made now, from the value as it is now, and may go out later.
        send = answer_read(method, parameters, invocation)
        if answer == "now":
            send()
        elif answer == "held":
            held.append(send)
        else:
            def later():
                send()
                return GLib.SOURCE_REMOVE
            GLib.timeout_add(int(float(answer) * 1000), later)

    def on_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 2)

    for interface in node.interfaces:
        bus.register_object(OBJECT, interface, on_call, on_property, None)
    loop = GLib.MainLoop()

    def on_acquired(connection, name):
        print("ready", flush=True)

    def on_lost(connection, name):
        print("name lost", flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, SERVICE, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
    loop.run()


if __name__ == "__main__":
    serve(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "now")
