"""What a bus daemon sees: dbus-monitor on one bus, its log read back as message records."""

import re
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

from .bus import bus_call
from .processes import stop
from .wait import wait_for

PROBE_NAME = "org.brisquel.MonitorProbe"
KINDS = ("method call", "method return", "signal", "error")
HEADER = re.compile(r"^(" + "|".join(KINDS) + r") (.*)$")
FIELD = re.compile(r"([a-z_]+)=([^ ;]*)")
# One argument per line; the lines that open and close arrays, structs and dict entries are left out.
ARGUMENT = re.compile(r"^\s+(string|object path|signature|u?int(?:16|32|64)|byte|boolean|double) (.*)$")


@dataclass
class Message:
    kind: str     # "method call", "method return", "signal" or "error"
    fields: dict  # header fields as dbus-monitor prints them: sender, destination, serial, member, ...
    args: list = field(default_factory=list)  # (type, value) pairs in order; strings without quotes

    def get(self, name):
        return self.fields.get(name)

    def is_call(self, member, sender=None):
        return (self.kind == "method call" and self.get("member") == member
                and (sender is None or self.get("sender") == sender))

    def is_signal(self, member):
        return self.kind == "signal" and self.get("member") == member

    def strings(self):
        return [value for kind, value in self.args if kind == "string"]


def parse(text):
    """The messages of a dbus-monitor log, in the order the daemon handed them to the monitor."""
    messages = []
    for line in text.splitlines():
        header = HEADER.match(line)
        if header:
            messages.append(Message(header.group(1), dict(FIELD.findall(header.group(2)))))
            continue
        argument = ARGUMENT.match(line)
        if argument and messages:
            kind, value = argument.groups()
            if kind == "string" and len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            messages[-1].args.append((kind, value))
    return messages


class BusMonitor:
    """dbus-monitor watching every message on the bus at `address`, logged to `path`.

    Ready when it returns: a probe call of our own has shown up in the log.
    """

    def __init__(self, desktop, address, path: Path):
        self.path = path
        self._desktop = desktop
        self._address = address
        self._probes = 0
        self._file = open(path, "wb")
        self.process = subprocess.Popen(["dbus-monitor", "--address", address], stdin=subprocess.DEVNULL,
                                        stdout=self._file, stderr=subprocess.STDOUT)
        try:
            self.settle()
        except BaseException:
            # Nobody gets an object to close when the constructor fails, so stop the monitor here.
            self.close()
            raise

    def settle(self):
        """Returns once everything the bus had seen before the call is in the log.

        The daemon hands messages to the monitor in the order it handles them, so a new probe
        call showing up means that every message sent before it has shown up too.
        """
        self._probes += 1
        name = f"{PROBE_NAME}.P{self._probes}"

        def probe():
            bus_call(self._desktop, "NameHasOwner", name, address=self._address)
            return any(name in message.strings() for message in parse(self.text()))
        wait_for(probe, 20, "dbus-monitor to see a probe call")

    def text(self):
        return self.path.read_bytes().decode(errors="replace")

    def messages(self):
        """Every message seen so far, the probe calls left out."""
        return [message for message in parse(self.text())
                if not any(text.startswith(PROBE_NAME) for text in message.strings())]

    def close(self):
        stop(self.process)
        self._file.close()
