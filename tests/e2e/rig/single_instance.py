"""The program's single-instance name on the session bus, as other peers see it."""

import re

from .bus import bus_call
from .product import IDENTIFIER

NAME = IDENTIFIER + ".SingleInstance"
PATH = "/" + NAME.replace(".", "/").replace("-", "_")
INTERFACE = "org.SingleInstance.DBus"


def name_has_owner(desktop):
    result = bus_call(desktop, "NameHasOwner", NAME)
    assert result.returncode == 0, result.stderr
    return result.stdout.strip() == "(true,)"


def owner_pid(desktop):
    """The process id of the name's owner, or None while nobody owns it."""
    result = bus_call(desktop, "GetConnectionUnixProcessID", NAME)
    match = re.match(r"\(uint32 (\d+),\)", result.stdout.strip())
    return int(match.group(1)) if match else None


def forwarded_calls(monitor):
    """(argv, cwd) of every ExecuteCallback call the bus has seen, in order."""
    calls = [message.strings() for message in monitor.messages() if message.is_call("ExecuteCallback")]
    return [(strings[:-1], strings[-1]) for strings in calls]


def name_requests(monitor):
    """Every RequestName call for the name that the bus has seen."""
    return [message for message in monitor.messages()
            if message.is_call("RequestName") and NAME in message.strings()]
