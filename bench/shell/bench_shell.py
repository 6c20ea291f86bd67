#!/usr/bin/python3
"""Moravel against a bare WebKitGTK window, side by side on the same local page.

For each program, runs alternated: wall time from spawn to the page's load beacon and the peak
resident memory of the program's own process (VmHWM, web processes excluded). For the shell
also the latency from a window-manager close to process exit with an acknowledging page.
Each run gets a fresh HOME, so both start cold on web storage alike.

    /usr/bin/python3 bench/shell/bench_shell.py [--runs 7] [--shell build/ci/src/moravel]
"""

from __future__ import annotations

import argparse
import json
import os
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
from harness.refapp import APP_URL, CERT, RefAppClient, RefAppServer  # noqa: E402
from harness.shell import Shell  # noqa: E402
from harness.urlhandler import UserEnv  # noqa: E402


def peak_rss_kib(pid: int) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def wait_load(client: RefAppClient, after_seq: int, timeout: float = 60.0) -> dict:
    return client.wait_for_load(timeout, href=APP_URL, after_seq=after_seq)


def run_bare(binary: Path, env: dict, client: RefAppClient, work: Path, options: tuple[str, ...] = ()) -> dict:
    seq = client.last_seq()
    spawned = time.time()
    proc = subprocess.Popen([str(binary), *options, APP_URL, str(CERT), "localhost"], env=env, cwd=work,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        load = wait_load(client, seq)
        time.sleep(0.5)  # let the first frame settle, as for the shell
        return {"load_s": load["wall"] / 1000.0 - spawned, "rss_kib": peak_rss_kib(proc.pid)}
    finally:
        stop_process(proc)


def run_shell(binary: Path, env: dict, client: RefAppClient, work: Path, quick_ack: bool = False) -> dict:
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
        time.sleep(0.5)
        result = {"load_s": load["wall"] / 1000.0 - spawned, "rss_kib": peak_rss_kib(shell.pid)}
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


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--shell", type=Path, default=REPO / "build" / "ci" / "src" / "moravel")
    parser.add_argument("--bare", type=Path, default=None)
    parser.add_argument("--json", type=Path, help="also write the raw runs here")
    args = parser.parse_args()
    args.shell = args.shell.resolve()
    bare = (args.bare or args.shell.parent.parent / "bench" / "shell" / "bare_webview").resolve()
    for binary in (args.shell, bare):
        if not binary.exists():
            parser.error(f"{binary} is not built (configure with -DMORAVEL_BUILD_BENCH=ON)")

    failure = netns.enter_private_network()
    if failure:
        print(f"note: no private network namespace ({failure}); port 8443 must be free", file=sys.stderr)
    with tempfile.TemporaryDirectory(prefix="moravel-bench-") as tmp:
        root = Path(tmp)
        desktop = Desktop(root / "desktop").start()
        server = RefAppServer(root / "refapp", desktop.base_env()).start()
        try:
            client = RefAppClient()
            client.reset()
            runs: dict[str, list[dict]] = {"bare": [], "bare-matched": [], "shell": [], "shell-quick": []}
            for i in range(args.runs):
                # Rotate which program goes first, so that none always meets a warm cache.
                order = list(runs)
                order = order[i % len(order):] + order[:i % len(order)]
                for name in order:
                    work = root / f"{name}-{i}"
                    user = UserEnv(work / "user", desktop.base_env())
                    if name == "bare":
                        result = run_bare(bare, user.env, client, work)
                    elif name == "bare-matched":
                        # The floor with the shell's sandbox and spell checking switched on.
                        result = run_bare(bare, user.env, client, work, ("--sandbox", "--spell", "en_US"))
                    else:
                        result = run_shell(args.shell, user.env, client, work, quick_ack=name == "shell-quick")
                    runs[name].append(result)
                    print(f"run {i + 1} {name}: {result}", file=sys.stderr)
        finally:
            server.stop()
            desktop.stop()

    load_bare = median([r["load_s"] for r in runs["bare"]])
    shell_runs = runs["shell"] + runs["shell-quick"]
    load_shell = median([r["load_s"] for r in shell_runs])
    rss_bare = median([r["rss_kib"] for r in runs["bare"]])
    rss_shell = median([r["rss_kib"] for r in shell_runs])
    close = median([r["close_to_exit_s"] for r in runs["shell"]])
    close_quick = median([r["close_to_exit_s"] for r in runs["shell-quick"]])
    print(f"runs per program: {args.runs} (rotated); the shell twice per run, once per page behaviour")
    print(f"spawn to load beacon, median: bare {load_bare * 1000:.0f} ms, shell {load_shell * 1000:.0f} ms, "
          f"ratio {load_shell / load_bare:.3f} (target <= 1.10)")
    print(f"peak RSS of the program's process, median: bare {rss_bare / 1024:.1f} MiB, "
          f"shell {rss_shell / 1024:.1f} MiB, ratio {rss_shell / rss_bare:.3f} (target <= 1.10)")
    load_matched = median([r["load_s"] for r in runs["bare-matched"]])
    rss_matched = median([r["rss_kib"] for r in runs["bare-matched"]])
    print(f"against the floor with sandbox and spell checking on: load {load_matched * 1000:.0f} ms, "
          f"ratio {load_shell / load_matched:.3f}; RSS {rss_matched / 1024:.1f} MiB, ratio {rss_shell / rss_matched:.3f}")
    print(f"close to exit, page acknowledging at once, median: {close_quick * 1000:.0f} ms (target <= 150 ms)")
    print(f"close to exit, reference page reporting each step to its server first, median: {close * 1000:.0f} ms")
    parts = {key: median([r[key] for r in runs["shell"]]) * 1000
             for key in ("close_to_event_s", "page_s", "ack_to_exit_s")}
    print(f"  of which, medians: close to page event {parts['close_to_event_s']:.0f} ms, "
          f"in the page until its acknowledgement {parts['page_s']:.0f} ms, "
          f"acknowledgement to exit {parts['ack_to_exit_s']:.0f} ms")
    if args.json:
        args.json.write_text(json.dumps(runs, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
