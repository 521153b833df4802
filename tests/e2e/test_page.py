"""The web view as the hosted page sees it: the injected bridge, new windows, the back button."""

from rig import x11
from rig.pages import html
from rig.wait import hold_still, wait_equal

# Evaluated in a document: what of the shell's injected page environment it can see.
PROBE_NAMES = """
function probe() {
  const ipc = window.ipc;
  const result = {
    internals: typeof window.__brisquel,
    shellFlag: window.__BRISQUEL_SHELL__ === undefined ? 'undefined' : window.__BRISQUEL_SHELL__,
    ipc: typeof ipc,
    ipcPostMessage: ipc ? typeof ipc.postMessage : "none",
    ipcFrozen: ipc ? Object.isFrozen(ipc) : false,
    invoke: window.__brisquel ? typeof window.__brisquel.invoke : "none",
    pageApi: typeof window.brisquel,
    labels: window.__brisquel && window.__brisquel.metadata
      ? [window.__brisquel.metadata.currentWindow.label,
         window.__brisquel.metadata.currentWebview.label] : null,
  };
  // Page code must not be able to replace the bridge or clear the flag.
  try { window.ipc = {postMessage() {}}; } catch (e) {}
  try { window.__BRISQUEL_SHELL__ = false; } catch (e) {}
  result.ipcKept = window.ipc === ipc;
  result.shellFlagKept = window.__BRISQUEL_SHELL__ === result.shellFlag;
  return result;
}
"""


def test_injected_bridge_is_read_only_and_absent_from_a_same_origin_frame(server, start_app):
    # A same-origin frame shares everything with the top document but its global object, so
    # only injection into the top frame alone keeps the names out of it.
    server.serve_frontend(body=html(PROBE_NAMES + "report('top', probe());",
                                    body='<iframe src="/frame.html"></iframe>'))
    server.route("/frame.html", body=html(PROBE_NAMES + "report('frame', probe());"))
    start_app().wait_window()

    top = server.wait_report("top")
    assert top["internals"] == "object"
    assert top["shellFlag"] is True and top["shellFlagKept"]
    assert top["ipc"] == "object" and top["ipcPostMessage"] == "function"
    assert top["ipcFrozen"] and top["ipcKept"]
    assert top["invoke"] == "function"
    assert top["pageApi"] == "object"
    assert top["labels"] == ["main", "main"]

    frame = server.wait_report("frame")
    assert (frame["internals"], frame["shellFlag"], frame["ipc"], frame["invoke"],
            frame["pageApi"]) == ("undefined", "undefined", "undefined", "none", "undefined")


def test_new_window_requests_on_a_real_click_open_nothing(server, start_app, desktop):
    # A real click lets the engine's pop-up blocker through, so only the shell stands between the
    # page and a new window: a link with a target of its own on the left, a script's
    # window.open on the right.
    server.serve_frontend(body=html(
        """
        document.getElementById('open').addEventListener('click', () => {
          const opened = window.open('https://other.varnolux.com/popup-script.html');
          report('window-open', {returned: opened === null ? 'null' : typeof opened});
        });
        document.getElementById('link').addEventListener('click', () => report('link-click'));
        report('loaded');
        """,
        body="""<a id="link" href="https://other.varnolux.com/popup-link.html" target="_blank"
                   style="position:fixed;left:0;top:0;width:50%;height:100%;display:block"></a>
                <div id="open" style="position:fixed;right:0;top:0;width:50%;height:100%"></div>""",
        head="<style>body{margin:0}</style>"))
    server.route("/popup-script.html", body=html("report('popup');"))
    server.route("/popup-link.html", body=html("report('popup');"))
    app = start_app()
    app.wait_window()
    server.wait_report("loaded")
    area = app.geometry()
    clients_before = x11.cardinals(x11.root_property(desktop.display, "_NET_CLIENT_LIST"))

    x11.click(desktop.display, 1, area.x + area.width // 4, area.y + area.height // 2)
    server.wait_report("link-click", what="the page to see the click on its link")
    x11.click(desktop.display, 1, area.x + 3 * area.width // 4, area.y + area.height // 2)
    opened = server.wait_report("window-open", what="the page to call window.open on a click")
    assert opened["returned"] == "null"

    def popup_signs():
        requests = [r.path for r in server.requests() if r.path.startswith("/popup")]
        clients = x11.cardinals(x11.root_property(desktop.display, "_NET_CLIENT_LIST"))
        return requests or (clients != clients_before and clients)
    hold_still(popup_signs, 3, "a new window or a request for its page")
    assert app.running()


def test_back_button_event_lands_once_on_the_element_under_the_pointer(
        server, start_app, desktop):
    server.serve_frontend(body=html(
        """
        history.pushState({step: 2}, '', '/?app=tindral&step=2');
        window.addEventListener('popstate', () => report('popstate', {href: location.href}));
        for (const type of ['mousedown', 'mouseup']) {
          window.addEventListener(type, (e) => report(type, {
            button: e.button, buttons: e.buttons, target: e.target.id,
            clientX: e.clientX, clientY: e.clientY, bubbles: e.bubbles,
            cancelable: e.cancelable, href: location.href}), true);
        }
        report('loaded');
        """,
        body='<div id="pad" style="position:fixed;inset:0"></div>',
        head="<style>body{margin:0}</style>"))
    app = start_app()
    app.wait_window()
    server.wait_report("loaded")
    area = app.geometry()

    x11.click(desktop.display, 8, area.x + 400, area.y + 300)
    down = server.wait_report("mousedown", what="a mousedown from the back button")
    assert (down["button"], down["target"]) == (3, "pad")
    assert down["buttons"] & 8, "button 8 is held in its own press event"
    assert (down["clientX"], down["clientY"]) == (400, 300)
    assert down["bubbles"] and down["cancelable"]
    up = server.wait_report("mouseup", what="a mouseup from the back button")
    assert up["button"] == 3 and not up["buttons"] & 8

    hold_still(lambda: [r for r in server.reports() if r["kind"] == "popstate"], 2,
               "a history move after the back button")
    # The shell's own event only: the web engine never saw the press.
    assert [r["kind"] for r in server.reports()].count("mousedown") == 1
    assert len(server.requests("/")) == 1, "the page was loaded again"
    assert up["href"].endswith("step=2")


def test_a_triple_click_of_the_forward_button_counts_its_clicks(server, start_app, desktop):
    server.serve_frontend(body=html(
        """
        // Reports may reach the server in any order; the number keeps the page's.
        let order = 0;
        for (const type of ['mousedown', 'mouseup']) {
          window.addEventListener(type, (e) => report(type, {button: e.button, detail: e.detail,
                                                             order: ++order}));
        }
        report('loaded');
        """,
        body='<div style="position:fixed;inset:0"></div>'))
    app = start_app()
    app.wait_window()
    server.wait_report("loaded")
    area = app.geometry()

    x11.click(desktop.display, 9, area.x + 300, area.y + 200, repeat=3)

    def details(kind):
        seen = sorted((r for r in server.reports() if r["kind"] == kind), key=lambda r: r["order"])
        return [(r["button"], r["detail"]) for r in seen]
    # One event per press and per release, as from any mouse, each with its click count.
    wait_equal(lambda: (details("mousedown"), details("mouseup")),
               ([(4, 1), (4, 2), (4, 3)], [(4, 1), (4, 2), (4, 3)]), 20,
               "the mouse events of a triple click")
    hold_still(lambda: len(details("mousedown")) > 3, 1, "a further mousedown")
