"""Faults a hostile or broken page causes: a flood of calls, malformed messages in a loop, and a
wrong key while standard error is a closed pipe."""

import json
import os
import subprocess

from rig.app import Brisquel, binary
from rig.pages import html
from rig.wait import wait_for

CALLS = 100_000

# Runs `total` calls of `cmd` with at most `width` in flight; reports each answer's kind and
# value once everything has settled, or counts of anything unexpected.
FLOOD = """
const invoke = window.__brisquel.invoke;
const total = %(total)d, width = %(width)d;
let started = 0, resolved = 0, rejected = 0, wrong = 0, settledTwice = 0;
const settled = new Uint8Array(total);
function one(i) {
  const mark = () => { if (settled[i]++) settledTwice++; };
  return invoke(%(cmd)s, {}).then(
    (value) => { mark(); resolved++; if (value !== false) wrong++; },
    (error) => { mark(); rejected++; });
}
async function lane() {
  while (started < total) { const i = started++; await one(i); }
}
const t0 = performance.now();
Promise.all(Array.from({length: width}, lane)).then(() => {
  let missing = 0;
  for (let i = 0; i < total; i++) if (settled[i] !== 1) missing++;
  report("flood", {resolved, rejected, wrong, settledTwice, missing,
                   seconds: (performance.now() - t0) / 1000});
});
"""


def rss_kib(pid, field="VmHWM"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {field} for process {pid}")


def test_a_flood_of_calls_is_answered_once_each_with_bounded_memory(server, start_app):
    server.serve_frontend(body=html(
        "report('ready', {});" + FLOOD % {"total": CALLS, "width": 256, "cmd": '"plugin:window|is_maximized"'}))
    app = start_app()
    app.wait_window()
    server.wait_report("ready", timeout=30)
    before = rss_kib(app.process.pid, "VmRSS")
    result = server.wait_report("flood", timeout=400)
    peak = rss_kib(app.process.pid)
    assert result["resolved"] == CALLS, result
    assert result["rejected"] == 0 and result["wrong"] == 0, result
    assert result["settledTwice"] == 0 and result["missing"] == 0, result
    # The shell keeps nothing per call once answered: its peak stays near where it started.
    assert peak - before < 64 * 1024, f"resident memory grew from {before} KiB to a peak of {peak} KiB"
    print(f"flood: {CALLS} calls in {result['seconds']:.1f} s, shell memory {before} -> peak {peak} KiB")
    app.close_via_window_manager()
    assert app.wait_exit() == 0
    assert app.stderr() == ""


# Texts the script-message handler must refuse, each with only a message on the page's console.
MALFORMED = [
    "", "not json", "{", "[]", "null", "42", '"text"', "{}",
    '{"cmd": 1, "callback": 1, "error": 2, "payload": {}, "__invokeKey": "k"}',
    '{"cmd": "plugin:window|close", "callback": -1, "error": 2, "payload": {}, "__invokeKey": "k"}',
    '{"cmd": "plugin:window|close", "callback": 1.5, "error": 2, "payload": {}, "__invokeKey": "k"}',
    '{"cmd": "plugin:window|close", "callback": 4294967296, "error": 2, "payload": {}, "__invokeKey": "k"}',
    '{"cmd": "plugin:window|close", "callback": 1, "error": 2, "__invokeKey": "k"}',
    '{"cmd": "plugin:window|close", "callback": 1, "error": 2, "payload": {}}',
    '{"cmd": "plugin:window|close", "cmd": "x", "callback": 1, "error": 2, "payload": {}, "__invokeKey": "k"}',
    '{"cmd": "plugin:window|close", "callback": 1, "error": 2, "payload": {}, "options": 5, "__invokeKey": "k"}',
    '{"cmd": "plugin:window|close", "callback": 1, "error": 2, "payload": {},'
    ' "options": {"headers": {"a": 1}}, "__invokeKey": "k"}',
    '{"cmd": "plugin:window|close", "callback": 1, "error": 2, "payload": ' + "[" * 5000,
]
ROUNDS = 500
WRONG_KEYS = 200

MALFORMED_LOOP = """
const bad = %(bad)s;
for (let round = 0; round < %(rounds)d; round++)
  for (const text of bad) window.ipc.postMessage(text);
// Messages that are well formed but carry a wrong key: one line on standard error each.
for (let i = 0; i < %(wrong)d; i++)
  window.ipc.postMessage(JSON.stringify({cmd: "plugin:window|close", callback: 1, error: 2,
                                         payload: {}, __invokeKey: "wrong-key-" + i}));
// Not a string at all.
window.ipc.postMessage({cmd: "plugin:window|close"});
window.__brisquel.invoke("plugin:window|is_maximized", {}).then(
  (value) => report("after", {value}), (error) => report("after", {error: String(error)}));
"""


def test_malformed_messages_in_a_loop_change_nothing(server, start_app):
    server.serve_frontend(body=html(MALFORMED_LOOP % {
        "bad": json.dumps(MALFORMED), "rounds": ROUNDS, "wrong": WRONG_KEYS}))
    app = start_app()
    app.wait_window()
    # The page's own call after the loop is still answered, and nothing closed the window.
    assert server.wait_report("after", timeout=120).get("value") is False
    assert app.running()
    lines = wait_for(lambda: (lambda ls: ls if len(ls) >= WRONG_KEYS else None)(app.stderr().splitlines()),
                     30, f"{WRONG_KEYS} wrong-key lines on standard error")
    expected = [f'brisquel: a page request carried a wrong invocation key: "wrong-key-{i}"'
                for i in range(WRONG_KEYS)]
    assert lines == expected
    app.close_via_window_manager()
    assert app.wait_exit() == 0
    print(f"malformed: {ROUNDS * len(MALFORMED)} malformed and {WRONG_KEYS} wrong-key messages survived")


def test_a_closed_standard_error_does_not_end_the_program(server, desktop, tmp_path):
    """A wrong-key report written to a pipe nobody reads raises SIGPIPE, which must be ignored."""
    server.serve_frontend(body=html("""
window.ipc.postMessage(JSON.stringify({cmd: "plugin:window|close", callback: 1, error: 2,
                                       payload: {}, __invokeKey: "wrong"}));
setTimeout(() => window.__brisquel.invoke("plugin:window|is_maximized", {}).then(
  (value) => report("after", {value}), (error) => report("after", {error: String(error)})), 500);
"""))
    read_end, write_end = os.pipe()
    os.close(read_end)
    stdout_path = tmp_path / "closed-stderr.stdout"
    stderr_path = tmp_path / "closed-stderr.stderr"
    stderr_path.write_bytes(b"")
    with open(stdout_path, "wb") as out:
        process = subprocess.Popen([binary()], env=desktop.env(), stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=write_end, cwd=tmp_path)
    os.close(write_end)
    app = Brisquel(process, stdout_path, stderr_path, desktop.display)
    try:
        app.wait_window()
        assert server.wait_report("after", timeout=60).get("value") is False
        assert app.running(), f"the program ended with status {process.returncode}"
        app.close_via_window_manager()
        assert app.wait_exit() == 0
        assert app.stdout() == ""
    finally:
        app.stop()
