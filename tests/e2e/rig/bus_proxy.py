"""A socket in front of the session bus that can hold back what a program sends to it.

Every connection made to the proxy is passed on, byte for byte both ways, to the real bus daemon,
which therefore sees the proxy's process as its peer. Once a program's bytes contain the marker
(say b"ReleaseName"), nothing more from that connection reaches the bus until `let_go()`: the
program waits for an answer that does not come, and the test can look at what it has done so far.
"""

import socket
import threading
from pathlib import Path

from .wait import SCALE

CHUNK = 65536


def connect_to(address):
    """A socket connected to the first unix entry of a bus address (path or abstract)."""
    for entry in address.split(";"):
        transport, _, pairs = entry.partition(":")
        keys = dict(pair.split("=", 1) for pair in pairs.split(",") if "=" in pair)
        if transport != "unix":
            continue
        target = keys.get("path") or ("\0" + keys["abstract"] if "abstract" in keys else None)
        if target:
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            connection.connect(target)
            return connection
    raise AssertionError(f"no unix socket in the bus address {address!r}")


class HoldingBusProxy:
    def __init__(self, bus_address, socket_path: Path, marker: bytes):
        self.address = f"unix:path={socket_path}"
        self._bus_address = bus_address
        self._marker = marker
        self._held = threading.Event()
        self._released = threading.Event()
        self._sockets = []
        self._lock = threading.Lock()
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(str(socket_path))
        self._listener.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def holding(self):
        """Whether a connection has sent the marker and is being held back."""
        return self._held.is_set()

    def let_go(self):
        """Passes on what was held back, and everything after it."""
        self._released.set()

    def close(self):
        self._released.set()
        with self._lock:
            sockets = [self._listener] + self._sockets
        for each in sockets:
            try:
                each.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            each.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            bus = connect_to(self._bus_address)
            with self._lock:
                self._sockets += [client, bus]
            threading.Thread(target=self._pass, args=(client, bus, True), daemon=True).start()
            threading.Thread(target=self._pass, args=(bus, client, False), daemon=True).start()

    def _pass(self, source, target, watch):
        tail = b""
        try:
            while True:
                data = source.recv(CHUNK)
                if not data:
                    break
                if watch and not self._released.is_set() and self._marker in tail + data:
                    self._held.set()
                    # Bounded: the test lets go or closes the proxy long before this runs out.
                    self._released.wait(120 * SCALE)
                tail = data[-len(self._marker):]
                target.sendall(data)
        except OSError:
            pass
        finally:
            for each in (source, target):
                try:
                    each.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
