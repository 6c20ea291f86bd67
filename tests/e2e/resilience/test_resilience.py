"""The app stays usable through bad moments: an unreachable or untrusted server, a web content
process that dies, and the web content process is confined."""

from __future__ import annotations

import os
import signal
import time
from pathlib import Path

import pytest

from harness.refapp import APP_URL
from harness.shell import Shell, log_line_re

pytestmark = pytest.mark.needs_shell


def web_processes(shell: Shell) -> list[int]:
    """PIDs of the WebKit web content processes the shell started (same session as the shell)."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            name = (entry / "comm").read_text().strip()
            if name.startswith("WebKitWebProces") and os.getsid(int(entry.name)) == shell.pid:
                found.append(int(entry.name))
        except (OSError, ProcessLookupError):
            continue
    return found


def test_offline_page_then_the_app_loads_by_itself(bare_shell, app_port_free, refapp_server, app):
    bare_shell.start()
    bare_shell.wait_for_window(40)
    bare_shell.wait_for_log(log_line_re("WARN", "moravel_lib", "could not load the app: The server refused the connection."),
                            timeout=30)
    refapp_server.start()
    # No click: the shell retries by itself after a short, growing delay.
    load = app.wait_for_load(30, href=APP_URL)
    assert load["href"] == APP_URL
    assert bare_shell.alive()


def test_untrusted_certificate_shows_the_reason_and_never_the_app(bare_shell, foreign_certificate_server):
    refused = log_line_re("WARN", "moravel_lib", "could not load the app: The server's certificate is not from a trusted authority.")
    bare_shell.start()
    bare_shell.wait_for_window(40)
    bare_shell.wait_for_log(refused, timeout=30)
    # The automatic retry meets the same refusal; nothing is ever fetched over the bad connection.
    start = bare_shell.log_size()
    bare_shell.wait_for_log(refused, timeout=15, start=start)
    assert foreign_certificate_server.requests == []


def test_content_process_crash_reloads_once_then_shows_the_recovery_page(shell, app):
    crashed = log_line_re("WARN", "moravel_lib", "the web content process ended unexpectedly: it crashed")
    first = web_processes(shell)
    assert first, "no web content process found"
    seq = app.last_seq()
    for pid in first:
        os.kill(pid, signal.SIGKILL)
    shell.wait_for_log(crashed, timeout=15)
    app.wait_for_load(20, href=APP_URL, after_seq=seq)

    # A second end within a minute: the recovery page instead of another reload.
    second = web_processes(shell)
    assert second and set(second) != set(first)
    seq = app.last_seq()
    for pid in second:
        os.kill(pid, signal.SIGKILL)
    time.sleep(1)
    assert len(shell.log_matches(crashed)) == 2
    time.sleep(4)
    assert [o for o in app.observations("load") if o["seq"] > seq] == [], "the page was reloaded in a loop"
    # The recovery page's Reload button has the focus: Return brings the app back.
    shell.key("Return")
    app.wait_for_load(20, href=APP_URL, after_seq=seq)
    assert shell.alive()


def test_web_content_runs_confined_away_from_home(shell):
    secret = shell.user.home / "diary.txt"
    secret.write_text("private words")
    pids = web_processes(shell)
    assert pids
    own_namespace = os.readlink(f"/proc/{shell.pid}/ns/mnt")
    for pid in pids:
        assert os.readlink(f"/proc/{pid}/ns/mnt") != own_namespace, "the web process shares the shell's mounts"
        # What the web process sees as its file system holds no trace of the user's home.
        assert not os.path.exists(f"/proc/{pid}/root{secret}")
