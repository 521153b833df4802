"""Building blocks for test pages: a report() function that posts JSON back to the test server."""

import json

REPORT_URL = "https://www.varnolux.com/__report"

# Defines report(kind, data): POSTs {"kind": kind, ...data} to the test server. It uses a
# "simple" cross-origin request (text/plain, no custom headers), so it works from any origin
# of the test host (a frame on other.varnolux.com too) without a preflight.
REPORT_SCRIPT = """
function report(kind, data) {
  const body = JSON.stringify(Object.assign({kind: kind}, data || {}));
  return fetch(%s, {method: "POST", body: body, mode: "no-cors", keepalive: true,
                    headers: {"Content-Type": "text/plain"}});
}
window.addEventListener("error", (e) => report("page-error", {message: String(e.message)}));
window.addEventListener("unhandledrejection",
                        (e) => report("page-error", {message: String(e.reason)}));
""" % json.dumps(REPORT_URL)


def html(script="", body="", head=""):
    """A small HTML document whose <script> has report() defined before `script` runs."""
    return (f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>test page</title>{head}"
            f"<script>{REPORT_SCRIPT}</script></head><body>{body}"
            f"<script>{script}</script></body></html>")
