"""The stand-in for the maker's web host: HTTPS on 127.0.0.1:443 and :8443, plain HTTP on :80.

A test registers what each path serves; the server records every request and collects the JSON
reports that test pages POST to /__report.
"""

import json
import ssl
import threading
import time
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

from .wait import wait_for

REPORT_PATH = "/__report"
FRONTEND_TARGET = "/?app=tindral"


@dataclass
class Page:
    """What the server answers for one registered path.

    `delay` holds the whole answer back for that many seconds (cut short when the test ends),
    which keeps the web view on its own background while the page "loads".
    """
    body: bytes | str = b""
    content_type: str = "text/html; charset=utf-8"
    status: int = 200
    headers: dict = field(default_factory=dict)
    delay: float = 0.0

    def payload(self):
        return self.body.encode() if isinstance(self.body, str) else self.body


@dataclass
class Request:
    method: str
    scheme: str
    port: int
    host: str
    target: str
    headers: dict
    body: bytes

    @property
    def path(self):
        return urlsplit(self.target).path


class _QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # A client that hangs up or fails the handshake is no concern of the test.


class TestServer:
    """Three listening sockets sharing one route table, request log and report list."""

    PORTS = ((443, True), (8443, True), (80, False))

    def __init__(self, cert, key):
        self._lock = threading.Lock()
        self._routes = {}
        self._requests = []
        self._reports = []
        self._release = threading.Event()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self._servers = []
        for port, tls in self.PORTS:
            server = _QuietServer(("127.0.0.1", port), _make_handler(self, port, tls))
            if tls:
                # The handshake runs in the handler thread, so a stalled client cannot block accept.
                server.socket = context.wrap_socket(server.socket, server_side=True,
                                                    do_handshake_on_connect=False)
            self._servers.append(server)
        self._threads = [threading.Thread(target=s.serve_forever, daemon=True, name=f"https-{p}")
                         for s, (p, _) in zip(self._servers, self.PORTS)]
        for thread in self._threads:
            thread.start()

    # --- what a test uses -------------------------------------------------------------------

    def route(self, target, page=None, **kwargs):
        """Registers what `target` serves: a Page, or Page(**kwargs).

        `target` is a path with or without a query ("/?app=tindral", "/frame.html"); a request
        whose path and query match exactly wins over one that matches the path alone. Prefix it
        with a host ("other.varnolux.com/x") to answer only for that host.
        """
        with self._lock:
            self._routes[target] = page if page is not None else Page(**kwargs)

    def serve_frontend(self, page=None, **kwargs):
        """Registers what the product's frontend location https://www.varnolux.com/?app=tindral serves."""
        self.route(FRONTEND_TARGET, page, **kwargs)

    def requests(self, path=None):
        """Requests so far (all of them, or those for one path), oldest first."""
        with self._lock:
            return [r for r in self._requests if path is None or r.path == path]

    def reports(self):
        with self._lock:
            return list(self._reports)

    def wait_request(self, path, timeout=30, what=None):
        """Waits for the first request of `path` and returns it."""
        found = wait_for(lambda: self.requests(path), timeout, what or f"a request for {path}")
        return found[0]

    def wait_report(self, kind, timeout=30, what=None):
        """Waits for a report whose "kind" field is `kind` and returns its JSON object."""
        def find():
            return next((r for r in self.reports() if r.get("kind") == kind), None)
        return wait_for(find, timeout, what or f'a report of kind "{kind}" from the page')

    def release(self):
        """Lets every answer held back by Page(delay=...) go now."""
        self._release.set()

    def reset(self):
        """Forgets routes, requests and reports and lets every held-back answer go."""
        self.release()
        with self._lock:
            self._routes.clear()
            self._requests.clear()
            self._reports.clear()
        self._release = threading.Event()

    def close(self):
        self._release.set()
        for server in self._servers:
            server.shutdown()
            server.server_close()

    # --- used by the handler ----------------------------------------------------------------

    def _record(self, request):
        with self._lock:
            self._requests.append(request)

    def _add_report(self, report):
        with self._lock:
            self._reports.append(report)

    def _lookup(self, host, target):
        path = urlsplit(target).path
        with self._lock:
            for key in (f"{host}{target}", f"{host}{path}", target, path):
                if key in self._routes:
                    return self._routes[key], self._release
        return None, self._release


def _make_handler(server: TestServer, port: int, tls: bool):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            if tls:
                self.request.settimeout(30)
                self.request.do_handshake()
            super().setup()

        def log_message(self, format, *args):  # noqa: A002 - the base class's signature
            pass  # The request log is kept in memory; nothing goes to the test's output.

        def _handle(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            host = (self.headers.get("Host") or "").split(":")[0]
            request = Request(self.command, "https" if tls else "http", port, host, self.path,
                              {k: v for k, v in self.headers.items()}, body)
            server._record(request)
            if request.path == REPORT_PATH:
                return self._report(body)
            page, release = server._lookup(host, self.path)
            if page is None:
                return self._send(404, b"not found", "text/plain", {})
            if page.delay:
                release.wait(page.delay)
            self._send(page.status, page.payload(), page.content_type, page.headers)

        def _report(self, body):
            try:
                report = json.loads(body or b"null")
            except ValueError:
                report = {"kind": "malformed", "text": body.decode("utf-8", "replace")}
            if not isinstance(report, dict):
                report = {"kind": "malformed", "value": report}
            report.setdefault("received", time.monotonic())
            server._add_report(report)
            self._send(204, b"", "text/plain", {})

        def _send(self, status, payload, content_type, headers):
            try:
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(payload)))
                self.send_header("Cache-Control", "no-store")
                self.send_header("Access-Control-Allow-Origin", "*")
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(payload)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

        def do_OPTIONS(self):  # noqa: N802 - http.server's naming
            self._record_only()
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Allow-Headers", "*")
            self.send_header("Access-Control-Allow-Methods", "GET, POST")
            self.send_header("Content-Length", "0")
            self.end_headers()

        def _record_only(self):
            host = (self.headers.get("Host") or "").split(":")[0]
            server._record(Request(self.command, "https" if tls else "http", port, host,
                                   self.path, dict(self.headers.items()), b""))

        do_GET = do_POST = do_HEAD = do_PUT = _handle  # noqa: N815

    return Handler
