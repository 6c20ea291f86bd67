#!/usr/bin/python3
"""Moravel against a bare WebKitGTK window, side by side on the same local page.

Every program runs once per round, the rounds rotating which goes first, and the figures are
medians over the rounds. Measured for each: wall time from spawn to the page's load beacon, the
peak resident memory of the program's own process (VmHWM, web processes excluded) and the PSS
of its whole process tree (web, network and sandbox helpers included), both taken a while after
the load (--settle, 2 s by default: half a second after its load, the bare window's peak was
sometimes still 8 MiB short of where it settles). For the shell also the latency from a
window-manager close to process exit with an acknowledging page. Each run gets a fresh HOME, so all start cold on web storage alike.

Idle wake-ups (--idle, 20 s by default; 0 skips them): after those rounds the reference app is
started again outside its test mode, whose page then runs no script of its own, and the bare
windows and the shell are run in turn once more (--idle-runs rounds, rotated). Each is left
--idle-settle seconds after its window appears to load the page and settle, then the context
switches of its whole process tree (every thread's voluntary and involuntary ones) are counted
over the idle time. The shell's own process is also broken down by thread name, which is where
a timer or a thread of ours that wakes an idle shell shows.

Programs: the bare window as it is and with the shell's sandbox and spell checking switched on;
the shell as shipped (sandbox and spelling on), with WebKit's sandbox switched off (WebKit's own
WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS) and with no dictionaries to load (an empty folder
mounted over /usr/share/hunspell in a mount namespace of its own; needs root). Where a build
configured with -DMORAVEL_DEBUG_LOG=ON exists, its start-up timeline (the shell's debug lines
"start-up: <phase> at <ms> ms") is run alongside and printed as medians per phase; it is kept
out of the comparison, as it also writes its debug lines.

    scripts/configure.sh ci -DMORAVEL_BUILD_BENCH=ON && cmake --build --preset ci -j2
    scripts/configure.sh ci -B build/timeline -DMORAVEL_BUILD_BENCH=ON -DMORAVEL_BUILD_TESTS=OFF \
        -DMORAVEL_DEBUG_LOG=ON && cmake --build build/timeline --target moravel -j2   # optional
    /usr/bin/python3 bench/shell/bench_shell.py [--runs 9] [--shell build/ci/src/moravel]
        [--timeline-shell build/timeline/src/moravel] [--compare-shell OTHER-BUILD] [--json runs.json]
        [--idle 20] [--idle-runs 5] [--idle-settle 10]

The machine's load average is printed before and after: compare figures only from quiet runs.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from harness import netns  # noqa: E402
from harness.desktop import Desktop, stop_process  # noqa: E402
from harness.refapp import APP_URL, CERT, EXTRA_PORT, KEY, MAIN_PORT, SERVER, RefAppClient, RefAppServer  # noqa: E402
from harness.shell import Shell, windows_of  # noqa: E402
from harness.urlhandler import UserEnv  # noqa: E402


SETTLE_S = 2.0  # from the load beacon to the memory sample; --settle


def peak_rss_kib(pid: int) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def tree_pss_kib(root: int) -> int:
    """PSS of a process and all its descendants, whatever session or sandbox they are in."""
    total = 0
    for pid in tree_pids(root):
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
                    break
        except OSError:
            pass  # gone meanwhile
    return total


def memory(pid: int) -> dict:
    return {"rss_kib": peak_rss_kib(pid), "pss_kib": tree_pss_kib(pid)}


def tree_pids(root: int) -> list[int]:
    """A process and all its descendants, the root first."""
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        children.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry.name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def thread_switches(root: int) -> dict[tuple[int, int], tuple[str, int]]:
    """(pid, tid) -> (thread name, voluntary + involuntary context switches so far) for the tree."""
    counts = {}
    for pid in tree_pids(root):
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                status = Path(f"/proc/{pid}/task/{tid}/status").read_text()
                name = Path(f"/proc/{pid}/task/{tid}/comm").read_text().strip()
            except OSError:
                continue  # gone meanwhile
            total = sum(int(line.split()[1]) for line in status.splitlines()
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            counts[(pid, int(tid))] = (name, total)
    return counts


def idle_wakeups(root: int, seconds: float) -> dict:
    """Context switches a second of the tree over `seconds`, and of its root process by thread."""
    before = thread_switches(root)
    time.sleep(seconds)
    after = thread_switches(root)
    total = 0
    own: dict[str, int] = {}
    for key, (name, count) in after.items():
        woke = count - before.get(key, (name, 0))[1]
        total += woke
        if key[0] == root and woke:
            own[name] = own.get(name, 0) + woke
    return {"idle_per_s": total / seconds, "own_idle_per_s": sum(own.values()) / seconds, "own_threads": own}


class QuietRefApp:
    """The reference app outside its test mode: the page runs no script of its own once loaded."""

    def __init__(self, workdir: Path, env: dict) -> None:
        self.workdir, self.env, self.proc = workdir, env, None

    def start(self) -> "QuietRefApp":
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.proc = subprocess.Popen(["/usr/bin/python3", str(SERVER), "--port", str(MAIN_PORT), "--extra-port",
                                      str(EXTRA_PORT), "--cert", str(CERT), "--key", str(KEY)],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=self.env)
        if not self.proc.stdout.readline().startswith(b"ready"):
            raise RuntimeError("the reference app did not start outside its test mode")
        return self

    def stop(self) -> None:
        stop_process(self.proc)
        self.proc.stdout.close()


def idle_bare(binary: Path, env: dict, work: Path, options: tuple[str, ...], settle: float, seconds: float) -> dict:
    proc = subprocess.Popen([str(binary), *options, APP_URL, str(CERT), "localhost"], env=env, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + 30
        while not windows_of(env, proc.pid):
            if time.monotonic() > deadline:
                raise RuntimeError(f"{binary} showed no window")
            time.sleep(0.1)
        time.sleep(settle)
        return idle_wakeups(proc.pid, seconds)
    finally:
        stop_process(proc)


def idle_shell(binary: Path, env: dict, work: Path, settle: float, seconds: float) -> dict:
    shell = Shell(env, work, binary)
    shell.start()
    try:
        shell.wait_for_window(30)
        time.sleep(settle)
        return idle_wakeups(shell.pid, seconds)
    finally:
        shell.kill()


TIMELINE_LINE = re.compile(r"start-up: (.+?) at (\d+) ms")


def timeline_of(stdout: str) -> dict[str, float]:
    return {m.group(1): float(m.group(2)) for m in TIMELINE_LINE.finditer(stdout)}


def wait_load(client: RefAppClient, after_seq: int, timeout: float = 60.0) -> dict:
    return client.wait_for_load(timeout, href=APP_URL, after_seq=after_seq)


def run_bare(binary: Path, env: dict, client: RefAppClient, work: Path, options: tuple[str, ...] = ()) -> dict:
    seq = client.last_seq()
    spawned = time.time()
    proc = subprocess.Popen([str(binary), *options, APP_URL, str(CERT), "localhost"], env=env, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        load = wait_load(client, seq)
        time.sleep(SETTLE_S)  # let the first frames settle, as for the shell
        return {"load_s": load["wall"] / 1000.0 - spawned, **memory(proc.pid)}
    finally:
        stop_process(proc)


def run_shell(binary: Path, env: dict, client: RefAppClient, work: Path, quick_ack: bool = False,
              timeline: bool = False) -> dict:
    client.configure(quick_ack=quick_ack)
    seq = client.last_seq()
    shell = Shell(env, work, binary)
    spawned = time.time()
    shell.start()
    try:
        try:
            load = wait_load(client, seq)
        except Exception:
            print(shell.describe(40), file=sys.stderr)
            raise
        shell.wait_for_window(30)
        time.sleep(SETTLE_S)
        result = {"load_s": load["wall"] / 1000.0 - spawned, **memory(shell.pid)}
        if timeline:
            result["timeline_ms"] = timeline_of(shell.stdout_text())
            result["timeline_ms"]["load beacon (seen by the benchmark)"] = result["load_s"] * 1000
            return result
        seq = client.last_seq()
        closed, closed_wall = time.monotonic(), time.time()
        shell.close_via_wm()
        status = shell.wait_exit(10)
        result["close_to_exit_s"] = time.monotonic() - closed
        exited_wall = closed_wall + result["close_to_exit_s"]
        if quick_ack:
            return result
        # Where the time went: before the page heard the event, in the page, after its answer.
        seen = [o for o in client.observations() if o["seq"] > seq]
        event = next(o for o in seen if o["kind"] == "event" and o.get("name") == "moravel:quit")
        ack = next(o for o in seen if o["kind"] == "ack")
        result["close_to_event_s"] = event["wall"] / 1000.0 - closed_wall
        result["page_s"] = (ack["wall"] - event["wall"]) / 1000.0
        result["ack_to_exit_s"] = exited_wall - ack["wall"] / 1000.0
        if status != 0:
            raise RuntimeError(f"the shell exited with {status}")
        return result
    finally:
        shell.kill()


def median(values: list[float]) -> float:
    return statistics.median(values)


def without_dictionaries(shell: Path, root: Path) -> Path:
    """A launcher that starts the shell with no spelling dictionaries to find. It execs, so the
    shell keeps the launcher's process id."""
    empty = root / "no-dictionaries"
    empty.mkdir()
    launcher = root / "moravel-without-dictionaries"
    launcher.write_text("#!/bin/sh\n"
                        "exec unshare --mount -- /bin/sh -c "
                        "'mount --bind \"$1\" /usr/share/hunspell && exec \"$2\"' sh "
                        f"'{empty}' '{shell}'\n")
    launcher.chmod(0o755)
    return launcher


def summary(runs: list[dict], key: str) -> float:
    return median([r[key] for r in runs])


def print_idle(idle: dict[str, list[dict]], seconds: float) -> None:
    if not idle:
        return
    rows = [("bare window", "bare"), ("bare window, sandbox and spelling on", "bare-matched"),
            ("shell (sandbox and spelling on)", "shell"), ("shell, the other build (--compare-shell)", "shell-compare")]
    runs = len(next(iter(idle.values())))
    print(f"idle, page loaded and left alone: context switches a second over {seconds:.0f} s, medians of {runs} runs")
    print(f"{'':40} {'whole tree':>10} {'x matched':>9} {'own process':>12}")
    base = summary(idle["bare-matched"], "idle_per_s")
    for name, key in rows:
        if key not in idle:
            continue
        tree, own = summary(idle[key], "idle_per_s"), summary(idle[key], "own_idle_per_s")
        ratio = f"{tree / base:9.2f}" if base > 0 else f"{'-':>9}"
        print(f"{name:40} {tree:10.2f} {ratio} {own:12.2f}")
    for key in ("shell", "shell-compare"):
        if key not in idle:
            continue
        threads: dict[str, int] = {}
        for run in idle[key]:
            for name, count in run["own_threads"].items():
                threads[name] = threads.get(name, 0) + count
        woken = ", ".join(f"{name} {count}" for name, count in sorted(threads.items(), key=lambda item: -item[1]))
        print(f"  {key}'s own threads that woke, summed over the runs: {woken or 'none'}")


def print_comparison(runs: dict[str, list[dict]], memory_target: float) -> None:
    """Each program against the bare window with the shell's features (sandbox and spelling)."""
    bare = runs["bare"]
    shell = runs["shell"] + runs["shell-quick"]
    rows = [("bare window", bare), ("bare window, sandbox and spelling on", runs["bare-matched"]),
            ("shell (sandbox and spelling on)", shell), ("shell, sandbox off", runs["shell-nosandbox"]),
            ("shell, no dictionaries", runs["shell-nospell"])]
    if "shell-compare" in runs:
        rows.append(("shell, the other build (--compare-shell)", runs["shell-compare"]))
    print(f"{'medians':40} {'spawn to load':>14} {'x match':>7} {'peak RSS':>10} {'x match':>7} "
          f"{'tree PSS':>10} {'x match':>7}")
    base = {key: summary(runs["bare-matched"], key) for key in ("load_s", "rss_kib", "pss_kib")}
    for name, rows_runs in rows:
        load, rss, pss = (summary(rows_runs, key) for key in ("load_s", "rss_kib", "pss_kib"))
        print(f"{name:40} {load * 1000:11.0f} ms {load / base['load_s']:7.3f} {rss / 1024:6.1f} MiB "
              f"{rss / base['rss_kib']:7.3f} {pss / 1024:6.1f} MiB {pss / base['pss_kib']:7.3f}")
    print(f"targets for the shell as shipped against the feature-matched bare window: peak RSS and tree PSS "
          f"<= {memory_target:.2f}, spawn to load not slower (<= 1.00)")


def print_timeline(runs: list[dict]) -> None:
    phases: dict[str, list[float]] = {}
    for run in runs:
        for phase, at in run["timeline_ms"].items():
            phases.setdefault(phase, []).append(at)
    print(f"start-up timeline of the debug-log build, ms from spawn, medians of {len(runs)} runs:")
    for phase, times in sorted(phases.items(), key=lambda item: median(item[1])):
        print(f"  {median(times):6.0f}  {phase}")


def measure_idle(args, bare: Path, root: Path, desktop: Desktop) -> dict[str, list[dict]]:
    names = ["bare", "bare-matched", "shell"] + (["shell-compare"] if args.compare_shell else [])
    idle: dict[str, list[dict]] = {name: [] for name in names}
    quiet = QuietRefApp(root / "quiet-refapp", desktop.base_env()).start()
    try:
        for i in range(args.idle_runs):
            order = names[i % len(names):] + names[:i % len(names)]
            for name in order:
                work = root / f"idle-{name}-{i}"
                user = UserEnv(work / "user", desktop.base_env())
                if name == "bare":
                    result = idle_bare(bare, user.env, work, (), args.idle_settle, args.idle)
                elif name == "bare-matched":
                    result = idle_bare(bare, user.env, work, ("--sandbox", "--spell", "en_US"), args.idle_settle,
                                       args.idle)
                else:
                    binary = args.compare_shell.resolve() if name == "shell-compare" else args.shell
                    result = idle_shell(binary, user.env, work, args.idle_settle, args.idle)
                idle[name].append(result)
                print(f"idle run {i + 1} {name}: {result}", file=sys.stderr)
    finally:
        quiet.stop()
    return idle


def main() -> int:
    global SETTLE_S
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--shell", type=Path, default=REPO / "build" / "ci" / "src" / "moravel")
    parser.add_argument("--bare", type=Path, default=None)
    parser.add_argument("--timeline-shell", type=Path, default=REPO / "build" / "timeline" / "src" / "moravel",
                        help="a shell built with -DMORAVEL_DEBUG_LOG=ON; skipped when absent")
    parser.add_argument("--compare-shell", type=Path, help="another build of the shell (say, of an earlier commit) "
                        "to run alongside, as shipped")
    parser.add_argument("--json", type=Path, help="also write the raw runs here")
    parser.add_argument("--settle", type=float, default=SETTLE_S,
                        help="seconds from the load to the memory sample (default %(default)s)")
    parser.add_argument("--idle", type=float, default=20.0,
                        help="seconds of idle time counted for wake-ups (default %(default)s; 0 skips)")
    parser.add_argument("--idle-runs", type=int, default=5, help="rounds of the idle measurement (default %(default)s)")
    parser.add_argument("--idle-settle", type=float, default=10.0,
                        help="seconds from a window's appearance to the idle count (default %(default)s)")
    args = parser.parse_args()
    SETTLE_S = args.settle
    args.shell = args.shell.resolve()
    bare = (args.bare or args.shell.parent.parent / "bench" / "shell" / "bare_webview").resolve()
    for binary in (args.shell, bare):
        if not binary.exists():
            parser.error(f"{binary} is not built (configure with -DMORAVEL_BUILD_BENCH=ON)")
    timeline_shell = args.timeline_shell.resolve() if args.timeline_shell.exists() else None
    if timeline_shell is None:
        print(f"note: no timeline build at {args.timeline_shell}; the timeline is skipped", file=sys.stderr)

    load_before = os.getloadavg()
    failure = netns.enter_private_network()
    if failure:
        print(f"note: no private network namespace ({failure}); port 8443 must be free", file=sys.stderr)
    with tempfile.TemporaryDirectory(prefix="moravel-bench-") as tmp:
        root = Path(tmp)
        no_dictionaries = without_dictionaries(args.shell, root)
        desktop = Desktop(root / "desktop").start()
        server = RefAppServer(root / "refapp", desktop.base_env()).start()
        try:
            client = RefAppClient()
            client.reset()
            names = ["bare", "bare-matched", "shell", "shell-quick", "shell-nosandbox", "shell-nospell"]
            if args.compare_shell:
                names.append("shell-compare")
            if timeline_shell:
                names.append("shell-timeline")
            runs: dict[str, list[dict]] = {name: [] for name in names}
            for i in range(args.runs):
                # Rotate which program goes first, so that none always meets a warm cache.
                order = names[i % len(names):] + names[:i % len(names)]
                for name in order:
                    work = root / f"{name}-{i}"
                    user = UserEnv(work / "user", desktop.base_env())
                    if name == "bare":
                        result = run_bare(bare, user.env, client, work)
                    elif name == "bare-matched":
                        # The floor with the shell's sandbox and spell checking switched on.
                        result = run_bare(bare, user.env, client, work, ("--sandbox", "--spell", "en_US"))
                    elif name == "shell-nosandbox":
                        env = dict(user.env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1")
                        result = run_shell(args.shell, env, client, work, quick_ack=True)
                    elif name == "shell-nospell":
                        result = run_shell(no_dictionaries, user.env, client, work, quick_ack=True)
                    elif name == "shell-compare":
                        result = run_shell(args.compare_shell.resolve(), user.env, client, work, quick_ack=True)
                    elif name == "shell-timeline":
                        result = run_shell(timeline_shell, user.env, client, work, timeline=True)
                    else:
                        result = run_shell(args.shell, user.env, client, work, quick_ack=name == "shell-quick")
                    runs[name].append(result)
                    print(f"run {i + 1} {name}: {result}", file=sys.stderr)
            server.stop()
            idle = measure_idle(args, bare, root, desktop) if args.idle > 0 else {}
        finally:
            server.stop()
            desktop.stop()
    load_after = os.getloadavg()

    print(f"runs per program: {args.runs} (rotated); the shell as shipped twice per run, once per page behaviour")
    print(f"load average (1, 5, 15 min): before {load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f}, "
          f"after {load_after[0]:.2f} {load_after[1]:.2f} {load_after[2]:.2f} on {os.cpu_count()} CPUs")
    print_comparison(runs, 1.03)
    close = summary(runs["shell"], "close_to_exit_s")
    close_quick = summary(runs["shell-quick"], "close_to_exit_s")
    print(f"close to exit, page acknowledging at once, median: {close_quick * 1000:.0f} ms (target <= 150 ms)")
    print(f"close to exit, reference page reporting each step to its server first, median: {close * 1000:.0f} ms")
    parts = {key: summary(runs["shell"], key) * 1000 for key in ("close_to_event_s", "page_s", "ack_to_exit_s")}
    print(f"  of which, medians: close to page event {parts['close_to_event_s']:.0f} ms, "
          f"in the page until its acknowledgement {parts['page_s']:.0f} ms, "
          f"acknowledgement to exit {parts['ack_to_exit_s']:.0f} ms")
    print_idle(idle, args.idle)
    if timeline_shell:
        print_timeline(runs["shell-timeline"])
    if args.json:
        args.json.write_text(json.dumps({"runs": runs, "idle": idle}, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
