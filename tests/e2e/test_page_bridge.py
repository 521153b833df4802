"""The page bridge through the real web view: the six window commands, the access check, the
custom-scheme transport's own answers, the invocation key and the fall-back to script messages."""

import json

import pytest

from rig import x11
from rig.pages import html
from rig.wait import hold_still, wait_for

# Runs before each test's own script: keeps the page's view of the bridge observable. Custom-scheme
# calls are counted (and one can be made to fail), the invocation key is read off the first call
# so that the page can send raw requests, and the texts posted to the message handler are kept.
PRELUDE = r"""
const ipcLog = { fetches: 0, key: null, failNext: false, messages: [] };
const realFetch = window.fetch;
window.fetch = function (url, init) {
  if (String(url).startsWith('ipc:')) {
    ipcLog.fetches += 1;
    const key = new Headers((init && init.headers) || {}).get('Brisquel-Invoke-Key');
    if (key) ipcLog.key = key;
    if (ipcLog.failNext) {
      ipcLog.failNext = false;
      return Promise.reject(new TypeError('forced delivery failure'));
    }
  }
  return realFetch.call(window, url, init);
};
const handlerProto = Object.getPrototypeOf(window.webkit.messageHandlers.ipc);
const realPost = handlerProto.postMessage;
handlerProto.postMessage = function (text) {
  ipcLog.messages.push(text);
  return realPost.call(this, text);
};
const invoke = (cmd, payload, options) => window.__brisquel.invoke(cmd, payload, options);
const settle = (promise) =>
  promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
const currentWindow = () => window.brisquel.window.getCurrentWindow();
const waitUntil = async (check) => {
  for (let i = 0; i < 400; i++) {
    if (await check()) return true;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return false;
};
async function raw(method, headers, body, cmd = 'plugin:window|is_maximized') {
  try {
    const response = await realFetch.call(window, window.__brisquel.ipcUrl(cmd), { method, headers, body });
    return { status: response.status, result: response.headers.get('Brisquel-Result'),
             text: await response.text() };
  } catch (failure) {
    return { failed: String(failure) };
  }
}
"""


def page(script):
    return html(PRELUDE + "(async () => {" + script + "})().catch((e) => report('page-error', "
                "{message: String(e && e.stack || e)}));")


def acl_refusal(command):
    return f"Command {command} not allowed by ACL"


def outcome(report):
    """A settled call's report without the server's own fields."""
    return {key: report[key] for key in ("ok", "value", "error") if key in report}


def wm_state(app):
    return x11.window_property(app.display, app.window, "_NET_WM_STATE", "32a") or ""


def start(server, start_app, script):
    server.serve_frontend(body=page(script))
    app = start_app()
    app.wait_window()
    return app


def test_is_maximized_minimize_and_start_dragging(server, start_app):
    app = start(server, start_app, """
        const w = currentWindow();
        report('before', { maximized: await settle(w.isMaximized()) });
        report('dragging', await settle(w.startDragging()));
        report('minimized', await settle(w.minimize()));
    """)
    assert server.wait_report("before")["maximized"] == {"ok": True, "value": False}
    assert outcome(server.wait_report("dragging")) == {"ok": True, "value": None}
    assert outcome(server.wait_report("minimized")) == {"ok": True, "value": None}
    wait_for(lambda: "_NET_WM_STATE_HIDDEN" in wm_state(app), 10, "the window to be iconified")
    assert app.running()


def test_toggle_maximize_twice(server, start_app):
    # The page waits for the window manager's answer, seen as the window filling the screen,
    # before it toggles back.
    app = start(server, start_app, """
        const w = currentWindow();
        const fills = () => window.innerWidth === screen.width && window.innerHeight === screen.height;
        report('first', await settle(w.toggleMaximize()));
        report('maximized', { seen: await waitUntil(async () => (await w.isMaximized()) && fills()) });
        report('second', await settle(w.toggleMaximize()));
        report('restored', { seen: await waitUntil(async () => !(await w.isMaximized()) && !fills()) });
    """)
    assert outcome(server.wait_report("first")) == {"ok": True, "value": None}
    assert server.wait_report("maximized")["seen"] is True
    assert outcome(server.wait_report("second")) == {"ok": True, "value": None}
    assert server.wait_report("restored")["seen"] is True
    wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" not in wm_state(app), 10,
             "the window manager to show the window restored")
    assert app.geometry().width < 1920


def test_hide_keeps_the_process_running(server, start_app):
    app = start(server, start_app, "report('hidden', await settle(currentWindow().hide()));")
    assert server.wait_report("hidden")["value"] is None
    wait_for(lambda: not x11.find_windows(app.display, "^Brisquel$"), 10, "the window to disappear")
    hold_still(lambda: not app.running(), 1, "the program to exit after hide")


def test_close_ends_the_program_with_status_0(server, start_app):
    app = start(server, start_app, """
        await report('closing', {});
        await currentWindow().close();
    """)
    server.wait_report("closing")
    assert app.wait_exit(20) == 0


def test_refused_and_unknown_commands_reject_with_their_texts(server, start_app):
    start(server, start_app, """
        const calls = ['plugin:window|maximize', 'plugin:window|Minimize', 'plugin:window',
                       'hello', 'PLUGIN:window|minimize'];
        const results = {};
        for (const cmd of calls) results[cmd] = await settle(invoke(cmd));
        report('results', { results, fetches: ipcLog.fetches, messages: ipcLog.messages.length });
    """)
    result = server.wait_report("results")
    assert result["results"] == {
        "plugin:window|maximize": {"ok": False, "error": acl_refusal("plugin:window|maximize")},
        "plugin:window|Minimize": {"ok": False, "error": acl_refusal("plugin:window|Minimize")},
        "plugin:window": {"ok": False, "error": acl_refusal("plugin:window")},
        "hello": {"ok": False, "error": "Command hello not found"},
        "PLUGIN:window|minimize": {"ok": False, "error": "Command PLUGIN:window|minimize not found"},
    }
    # All of them by the custom scheme: an error answer is no delivery failure.
    assert result["fetches"] == 5 and result["messages"] == 0


ORIGIN_CHECK = """
    report('origin', {
        href: location.href,
        isMaximized: await settle(currentWindow().isMaximized()),
        app: await settle(invoke('hello')),
        fetchWithoutHeader: await settle(invoke('plugin:__brisquel|channel_data', null)),
        fetchUnknown: await settle(invoke('plugin:__brisquel|channel_data', null,
                                          { headers: { 'Brisquel-Channel-Id': '4000000000' } })),
    });
"""


@pytest.mark.parametrize("address, granted", [
    ("https://varnolux.com/deep/page.html?q=1#f", True),
    ("http://www.varnolux.com/page.html", False),
    ("https://www.varnolux.com:8443/page.html", False),
    ("https://other.varnolux.com/page.html", False),
])
def test_origins_outside_the_www_host(server, start_app, address, granted):
    path = "/" + address.split("/", 3)[3].split("?")[0].split("#")[0]
    server.route(path, body=page(ORIGIN_CHECK))
    server.serve_frontend(status=302, headers={"Location": address}, body="")
    app = start_app()
    app.wait_window()
    result = server.wait_report("origin")
    assert result["href"] == address
    if granted:
        assert result["isMaximized"] == {"ok": True, "value": False}
    else:
        assert result["isMaximized"] == {"ok": False,
                                         "error": acl_refusal("plugin:window|is_maximized")}
    # Remote pages: application commands are refused; the channel-fetch command is never checked.
    assert result["app"] == {"ok": False, "error": acl_refusal("hello")}
    assert result["fetchWithoutHeader"] == {"ok": False, "error": "missing channel id header"}
    assert result["fetchUnknown"] == {"ok": False, "error": "data not found"}


# name -> (method, header changes (None removes one), body, status, result header, text)
RAW_CASES = {
    "get": ("GET", {}, None, 405, None, "only POST and OPTIONS are allowed"),
    "options": ("OPTIONS", {}, None, 200, None, ""),
    "bad media type": ("POST", {"Content-Type": "application"}, "{}", 500, None,
                       "unknown content type"),
    "no key": ("POST", {"Brisquel-Invoke-Key": None}, "{}", 500, None,
               "missing Brisquel-Invoke-Key header"),
    "no callback": ("POST", {"Brisquel-Callback": None}, "{}", 500, None,
                    "missing Brisquel-Callback header"),
    "empty callback": ("POST", {"Brisquel-Callback": ""}, "{}", 500, None,
                       "Brisquel-Callback header value must be a numeric string"),
    "negative callback": ("POST", {"Brisquel-Callback": "-1"}, "{}", 500, None,
                          "Brisquel-Callback header value must be a numeric string"),
    "callback too large": ("POST", {"Brisquel-Callback": "4294967296"}, "{}", 500, None,
                           "Brisquel-Callback header value must be a numeric string"),
    "no error id": ("POST", {"Brisquel-Error": None}, "{}", 500, None,
                    "missing Brisquel-Error header"),
    "error id not numeric": ("POST", {"Brisquel-Error": "two"}, "{}", 500, None,
                             "Brisquel-Error header value must be a numeric string"),
    "json with charset": ("POST", {"Content-Type": "application/json; charset=utf-8"}, "{}", 500,
                          None, "content type application/json; charset=utf-8 is not implemented"),
    "other media type": ("POST", {"Content-Type": "text/xml"}, "{}", 500, None,
                         "content type text/xml is not implemented"),
    "plus sign accepted": ("POST", {"Brisquel-Callback": "+5"}, "{}", 200, "ok", "false"),
    "bytes payload": ("POST", {"Content-Type": None}, "bytes", 200, "error", json.dumps(
        "invalid args `label` for command `is_maximized`: command is_maximized expected a value "
        "for key label but the IPC call used a bytes payload")),
}


def test_raw_custom_scheme_requests_get_the_handler_answers(server, start_app):
    start(server, start_app, """
        await currentWindow().isMaximized();
        const cases = %s;
        const results = {};
        for (const [name, [method, changes, body]] of Object.entries(cases)) {
          const headers = { 'Content-Type': 'application/json', 'Brisquel-Callback': '1',
                            'Brisquel-Error': '2', 'Brisquel-Invoke-Key': ipcLog.key };
          for (const [header, value] of Object.entries(changes)) {
            if (value === null) delete headers[header]; else headers[header] = value;
          }
          const sent = body === 'bytes' ? new Uint8Array([1, 2, 3]).buffer : (body === null ? undefined : body);
          results[name] = await raw(method, headers, sent);
        }
        results['bad json'] = await raw('POST', { 'Content-Type': 'application/json',
            'Brisquel-Callback': '1', 'Brisquel-Error': '2', 'Brisquel-Invoke-Key': ipcLog.key }, '{"a":');
        report('raw', { results });
    """ % json.dumps({name: case[:3] for name, case in RAW_CASES.items()}))
    results = server.wait_report("raw")["results"]
    for name, (_, _, _, status, result, text) in RAW_CASES.items():
        assert results[name] == {"status": status, "result": result, "text": text}, name
    assert results["bad json"]["status"] == 500
    assert "parse error" in results["bad json"]["text"]


def test_wrong_key_gets_no_answer_and_one_stderr_line(server, start_app):
    app = start(server, start_app, """
        await currentWindow().isMaximized();
        const key = ipcLog.key;
        const wrong = key.slice(0, -1) + (key.endsWith('A') ? 'B' : 'A');
        report('keys', { key, wrong });
        const answer = await raw('POST', { 'Content-Type': 'application/json', 'Brisquel-Callback': '1',
            'Brisquel-Error': '2', 'Brisquel-Invoke-Key': wrong }, '{}', 'plugin:window|minimize');
        report(answer.status === undefined ? 'released' : 'answered', answer);
    """)
    keys = server.wait_report("keys")
    assert len(keys["key"]) == 20 and keys["wrong"] != keys["key"]
    wait_for(lambda: "wrong invocation key" in app.stderr(), 10, "the wrong-key report")
    hold_still(lambda: any(r["kind"] == "answered" for r in server.reports()), 2,
               "an answer to the request with the wrong key")
    lines = [line for line in app.stderr().splitlines() if "invocation key" in line]
    assert len(lines) == 1, app.stderr()
    assert keys["wrong"] in lines[0]
    assert keys["key"] not in app.stderr()
    assert "_NET_WM_STATE_HIDDEN" not in wm_state(app)


def test_delivery_failure_moves_the_document_to_script_messages(server, start_app):
    start(server, start_app, """
        const w = currentWindow();
        ipcLog.failNext = true;
        const first = await settle(w.isMaximized());
        const second = await settle(w.isMaximized());
        const refused = await settle(invoke('plugin:window|maximize'));
        const messages = ipcLog.messages.map((text) => JSON.parse(text));
        report('fallback', { first, second, refused, fetches: ipcLog.fetches,
                             commands: messages.map((m) => m.cmd),
                             blocked: messages.map((m) => m.options.customProtocolIpcBlocked) });
    """)
    result = server.wait_report("fallback")
    assert result["first"] == {"ok": True, "value": False}
    assert result["second"] == {"ok": True, "value": False}
    assert result["refused"] == {"ok": False, "error": acl_refusal("plugin:window|maximize")}
    # Only the failed call tried the custom scheme.
    assert result["fetches"] == 1
    assert result["commands"] == ["plugin:window|is_maximized"] * 2 + ["plugin:window|maximize"]
    assert result["blocked"] == [True, True, True]


def test_long_answers_by_script_message_arrive_intact(server, start_app):
    # Error answers of 10,240 and 10,241 bytes of JSON text, full of quotes and backslashes.
    start(server, start_app, """
        ipcLog.failNext = true;
        await settle(currentWindow().isMaximized());
        const results = {};
        for (const size of [10240, 10241]) {
          let id = "it's \\\\ 'q' ";
          while (JSON.stringify('Command ' + id + ' not found').length < size) id += 'x';
          const error = 'Command ' + id + ' not found';
          const answer = await settle(invoke(id));
          results[size] = { length: JSON.stringify(error).length, intact: answer.error === error };
        }
        report('long', { results, fetches: ipcLog.fetches });
    """)
    result = server.wait_report("long")
    assert result["fetches"] == 1
    assert result["results"] == {"10240": {"length": 10240, "intact": True},
                                 "10241": {"length": 10241, "intact": True}}
