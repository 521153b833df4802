"""Calls on a bus daemon's own interface (org.freedesktop.DBus) made with gdbus in the session."""

BUS_NAME = "org.freedesktop.DBus"
BUS_PATH = "/org/freedesktop/DBus"


def bus_call(desktop, method, *args, address=None):
    """Calls org.freedesktop.DBus.<method> on the session bus, or on the bus at `address`.

    Returns gdbus's CompletedProcess (text output), bounded as every `desktop.run` is.
    """
    where = ("--address", address) if address else ("--session",)
    return desktop.run("gdbus", "call", *where, "--dest", BUS_NAME, "--object-path", BUS_PATH,
                       "--method", f"{BUS_NAME}.{method}", *args)
