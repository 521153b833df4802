#!/usr/bin/python3
"""Measures Brisquel against the least a GTK 3 + WebKitGTK program needs, on this machine, now.

Usage (from the source tree; run by an ordinary user it makes a user namespace of its own): /usr/bin/python3 bench/run.py [--runs N] [--build DIR]

Every figure is the median of interleaved runs (A B A B ...) of the program and its baseline in
the same session, given with the ratio to that baseline, so a noisy machine moves both columns
together. The table goes to standard output. This is a measurement, not a test: it never fails
on a timing; it fails only when a run does not do what it is measured doing.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

from rig import namespace  # noqa: E402
from rig.desktop import Desktop  # noqa: E402
from rig.pages import html  # noqa: E402
from rig.processes import stop  # noqa: E402
from rig.product import FRONTEND_URL, window_state_file  # noqa: E402
from rig.server import Page, TestServer  # noqa: E402
from rig.wait import wait_for  # noqa: E402

SEQUENTIAL_CALLS = 2000
CONCURRENT_CALLS = 1000
WARM_UP_CALLS = 100
GO_PATH = "/__go"

# One page for every subject. Its first script reports at once (start-up); after the load event
# it reports again (memory is read then), and then either measures the page-command round trip
# or waits for the rig's go (a held-back answer) to send the close command.
PAGE_SCRIPT = """
report("first-script");
const inShell = window.__BRISQUEL_SHELL__ === true;
// With "#headers" the baseline's fetch carries as many custom headers as the shell's transport,
// which makes it a non-simple cross-origin request like the shell's.
const headers = location.hash === "#headers"
  ? {"Content-Type": "application/json", "X-Callback": "1", "X-Error": "2", "X-Key": "k"} : {};
const call = inShell
  ? () => window.brisquel.core.invoke("plugin:window|is_maximized")
  : () => fetch("benchipc://localhost/is_maximized", {method: "POST", body: "{}", headers: headers})
            .then(r => r.json());
const close = inShell
  ? () => window.brisquel.core.invoke("plugin:window|close")
  : () => fetch("benchipc://localhost/close", {method: "POST", body: "{}"});
async function roundTrips() {
  for (let i = 0; i < %(warm)d; i++) await call();
  const times = [];
  const first = performance.now();
  for (let i = 0; i < %(sequential)d; i++) {
    const start = performance.now();
    await call();
    times.push(performance.now() - start);
  }
  const sequential = performance.now() - first;
  const start = performance.now();
  await Promise.all(Array.from({length: %(concurrent)d}, call));
  const total = performance.now() - start;
  report("round-trips", {times: times, sequential: sequential, total: total});
}
window.addEventListener("load", async () => {
  report("loaded");
  try {
    if (%(round_trips)s) return await roundTrips();
    await fetch("%(go)s", {cache: "no-store"});
    await close();
  } catch (e) {
    report("page-error", {message: String(e)});
  }
});
"""


def page(round_trips):
    return html(PAGE_SCRIPT % {"warm": WARM_UP_CALLS, "sequential": SEQUENTIAL_CALLS,
                               "concurrent": CONCURRENT_CALLS, "go": GO_PATH,
                               "round_trips": "true" if round_trips else "false"})


class Subject:
    """One program under measurement: how to start it for a window, and for an init-only exit."""

    def __init__(self, name, argv, init_only_argv=None, writes_state=False):
        self.name = name
        self.argv = argv
        self.init_only_argv = init_only_argv
        self.writes_state = writes_state

    def start(self, desktop, directory, argv=None, tag=""):
        name = f"{self.name}{tag}-{time.monotonic_ns()}"
        out = open(directory / f"{name}.stdout", "wb")
        err = open(directory / f"{name}.stderr", "wb")
        with out, err:
            started = time.monotonic()
            process = subprocess.Popen(argv or self.argv, env=desktop.env(), stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err, cwd=directory)
        process.stderr_path = directory / f"{name}.stderr"
        return process, started


# --- process facts ---------------------------------------------------------------------------

def _status_kib(pid, field):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def _descendants(pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def peak_rss(pid):
    """Peak resident set (KiB) of the process, and the sum of the peaks of it and its descendants."""
    own = _status_kib(pid, "VmHWM")
    return own, own + sum(_status_kib(child, "VmHWM") for child in _descendants(pid))


def fail(what, process=None):
    text = f"bench: {what}"
    if process is not None and getattr(process, "stderr_path", None):
        text += "; stderr: " + process.stderr_path.read_bytes().decode(errors="replace")[-1500:]
    raise SystemExit(text)


def wait_status_0(process, who, timeout=60):
    try:
        status = process.wait(timeout)
    except subprocess.TimeoutExpired:
        stop(process)
        fail(f"{who} did not end within {timeout} s", process)
    if status != 0:
        fail(f"{who} ended with status {status}", process)


# --- the measurements ------------------------------------------------------------------------

SETTLE_SECONDS = 1.0  # after the load event, so the engine's start-up allocations are in the peak


def one_window_run(server, subject, directory, results):
    """Start-up, memory after load and close to exit of one fresh launch on a fresh desktop."""
    server.reset()
    server.serve_frontend(body=page(round_trips=False))
    server.route(GO_PATH, Page(body="go", content_type="text/plain", delay=120))
    desktop = Desktop(directory / f"desktop-{subject.name}-{time.monotonic_ns()}")
    try:
        process, started = subject.start(desktop, directory)
        first = server.wait_report("first-script", 60)
        results.setdefault("startup", []).append(first["received"] - started)
        server.wait_report("loaded", 60)
        time.sleep(SETTLE_SECONDS)
        ui, total = peak_rss(process.pid)
        results.setdefault("rss_ui", []).append(ui)
        results.setdefault("rss_all", []).append(total)
        if subject.init_only_argv is None:  # a foreign browser: start-up and memory only
            stop(process)
            return
        close_start = time.monotonic()
        server.release()
        wait_status_0(process, f"{subject.name} after the close command")
        closed = time.monotonic() - close_start
        if subject.writes_state and not window_state_file(desktop).is_file():
            fail(f"{subject.name} exited without writing {window_state_file(desktop)}", process)
        results.setdefault("close", []).append(closed)
    finally:
        desktop.close()


def round_trip_run(server, subject, directory, results):
    server.reset()
    server.serve_frontend(body=page(round_trips=True))
    desktop = Desktop(directory / f"desktop-rt-{subject.name}-{time.monotonic_ns()}")
    try:
        process, _ = subject.start(desktop, directory, tag="-rt")
        try:
            report = wait_for(lambda: next((r for r in server.reports()
                                            if r.get("kind") in ("round-trips", "page-error")), None),
                              300, f"the round trips of {subject.name}")
        except AssertionError as error:
            fail(str(error), process)
        if report["kind"] == "page-error":
            fail(f"the page of {subject.name} failed: {report.get('message')}", process)
        # The engine's clock for pages is coarse (about a millisecond), so the mean comes from the
        # whole loop's time; the percentiles are only as fine as that clock.
        times = sorted(report["times"])
        results.setdefault("rt_mean", []).append(report["sequential"] / len(times))
        results.setdefault("rt_p50", []).append(times[len(times) // 2])
        results.setdefault("rt_p99", []).append(times[int(len(times) * 0.99)])
        results.setdefault("rt_concurrent", []).append(report["total"])
        stop(process)
    finally:
        desktop.close()


def second_launch_runs(server, product, baselines, directory, runs, results):
    """Launches handing over to a running instance, interleaved with the baselines' launches."""
    server.reset()
    server.serve_frontend(body=page(round_trips=False))
    server.route(GO_PATH, Page(body="go", content_type="text/plain", delay=600))
    desktop = Desktop(directory / "desktop-second")
    try:
        first, _ = product.start(desktop, directory, tag="-first")
        server.wait_report("loaded", 60)
        for _ in range(runs):
            for subject, key in ((product, "second_product"), *baselines):
                process, started = subject.start(desktop, directory, subject.init_only_argv, "-second")
                wait_status_0(process, f"a second launch of {subject.name}")
                elapsed = time.monotonic() - started
                results.setdefault(key, []).append(elapsed)
        if first.poll() is not None:
            fail("the running instance ended during the second launches", first)
        stop(first)
    finally:
        desktop.close()


# --- the table -------------------------------------------------------------------------------

def median(values):
    return statistics.median(values) if values else None


def row(label, unit, scale, values, target=None, digits=1):
    cells = [median(v) for v in values]
    if all(cell is None for cell in cells):
        return None  # a part left out with --only
    text = [f"{label:<40}"]
    for cell in cells:
        text.append(f"{cell * scale:>12.{digits}f}" if cell is not None else f"{'-':>12}")
    product, base = cells[0], cells[1]
    ratio = product / base if product is not None and base else None
    text.append(f"{ratio:>8.3f}" if ratio is not None else f"{'-':>8}")
    text.append(f"{'<= ' + format(target, '.2f') if target else '':>9}")
    if target and ratio is not None:
        text.append("  ok" if ratio <= target else "  MISSED")
    return f"{''.join(text)}  {unit}"


def show(line):
    if line is not None:
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=9, help="interleaved runs per figure (default 9)")
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder")
    parser.add_argument("--only", default="window,round-trip,second",
                        help="comma-separated parts to run: window (start-up, memory, close), "
                             "round-trip, second (default: all)")
    parser.add_argument("--json", help="also write every sample to this file")
    parser.add_argument("--keep", action="store_true", help="keep the run's files (logs, homes)")
    args = parser.parse_args()

    build = Path(args.build).resolve()
    program = Path(os.environ.get("BRISQUEL_BINARY") or build / "src/main/Brisquel").resolve()
    baseline_program = build / "bench/brisquel_bench_baseline"
    for path in (program, baseline_program):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"bench: {path} is missing; build the tree first")

    namespace.reexec_in_namespace()
    directory = Path(tempfile.mkdtemp(prefix="brisquel-bench-"))
    test_host = namespace.set_up(directory / "testhost")
    server = TestServer(test_host.cert, test_host.key)

    product = Subject("brisquel", [str(program)], [str(program)], writes_state=True)
    baseline = Subject("baseline", [str(baseline_program)], [str(baseline_program), "--exit-after-init"])
    bus_work = Subject("baseline-bus-work", [str(baseline_program)], [str(baseline_program), "--second-launch"])
    with_headers = Subject("baseline-headers", [str(baseline_program), FRONTEND_URL + "#headers"])
    # The design's own hand-overs and nothing else, over the same transport (custom headers).
    handover = Subject("baseline-handover", [str(baseline_program), "--handover", FRONTEND_URL + "#headers"])
    surf_path = shutil.which("surf")
    surf = Subject("surf", [surf_path, FRONTEND_URL]) if surf_path else None

    results = {product.name: {}, baseline.name: {}, "surf": {}, with_headers.name: {}, handover.name: {}}
    parts = set(args.only.split(","))
    second = {}
    try:
        for _ in range(args.runs if "window" in parts else 0):
            for subject in (product, baseline, surf):
                if subject is not None:
                    one_window_run(server, subject, directory, results[subject.name])
        for _ in range(max(3, args.runs // 2) if "round-trip" in parts else 0):
            for subject in (product, baseline, with_headers, handover):
                round_trip_run(server, subject, directory, results[subject.name])
        if "second" in parts:
            # The same bus work as the program's hand-over, and GTK initialisation alone.
            second_launch_baselines = ((bus_work, "second_bus_work"), (baseline, "second_baseline"))
            second_launch_runs(server, product, second_launch_baselines, directory, args.runs * 2, second)
    finally:
        server.close()
        if not args.keep:
            shutil.rmtree(directory, ignore_errors=True)

    p, b, s = results[product.name], results[baseline.name], results["surf"]
    print(f"Brisquel benchmark: {os.cpu_count()} cores, {args.runs} interleaved runs per figure "
          f"(round trips: {max(3, args.runs // 2)}), medians")
    print(f"{'':<40}{'Brisquel':>12}{'baseline':>12}{'ratio':>8}{'target':>9}")
    show(row("1 start-up (exec to first script)", "ms", 1000, [p.get("startup"), b.get("startup")], 1.05))
    if s.get("startup"):
        print(f"{'  surf start-up':<40}{median(s['startup']) * 1000:>12.1f}{'':>12}"
              f"{median(p['startup']) / median(s['startup']):>8.3f}{'':>9}  ms (ratio Brisquel/surf)")
    show(row(f"2 round trip, {SEQUENTIAL_CALLS} sequential, mean", "ms/call", 1,
              [p.get("rt_mean"), b.get("rt_mean")], 1.15, digits=3))
    show(row("  sequential p50", "ms/call", 1, [p.get("rt_p50"), b.get("rt_p50")], digits=3))
    show(row("  sequential p99", "ms/call", 1, [p.get("rt_p99"), b.get("rt_p99")], digits=3))
    show(row(f"  {CONCURRENT_CALLS} concurrent, total", "ms", 1,
              [p.get("rt_concurrent"), b.get("rt_concurrent")]))
    h = results[with_headers.name]
    with_headers_row = row("  baseline with 4 custom headers, mean", "ms/call", 1,
                           [p.get("rt_mean"), h.get("rt_mean")], digits=3)
    show(with_headers_row and with_headers_row + " (ratio Brisquel/this)")
    o = results[handover.name]
    for label, key, digits in (("  hand-over baseline, sequential mean", "rt_mean", 3),
                               (f"  hand-over baseline, {CONCURRENT_CALLS} concurrent", "rt_concurrent", 1)):
        handover_row = row(label, "ms/call" if key == "rt_mean" else "ms", 1, [p.get(key), o.get(key)], 1.10,
                           digits=digits)
        show(handover_row and handover_row + " (ratio Brisquel/this)")
    show(row("3 second launch (exec to exit 0)", "ms", 1000,
              [second.get("second_product"), second.get("second_bus_work")], 1.2))
    init_only_row = row("  baseline: GTK initialisation alone", "ms", 1000,
                        [second.get("second_product"), second.get("second_baseline")])
    show(init_only_row and init_only_row + " (ratio Brisquel/this)")
    show(row("4 peak RSS, UI process", "MiB", 1 / 1024, [p.get("rss_ui"), b.get("rss_ui")], 1.10))
    show(row("  peak RSS, all its processes", "MiB", 1 / 1024, [p.get("rss_all"), b.get("rss_all")]))
    if s.get("rss_ui"):
        print(f"{'  surf peak RSS, UI / all':<40}{median(s['rss_ui']) / 1024:>12.1f}"
              f"{median(s['rss_all']) / 1024:>12.1f}{'':>17}  MiB")
    show(row("5 close command to exit (state written)", "ms", 1000, [p.get("close"), b.get("close")]))
    if args.json:
        Path(args.json).write_text(json.dumps({"cores": os.cpu_count(), "runs": args.runs,
                                               "results": results, "second": second}, indent=1))


if __name__ == "__main__":
    main()
