"""Closing the window lets the page save its drafts before the shell exits.

The page gets one "moravel:quit"; the shell exits with status 0 as soon as the page acknowledges
(a navigation to /__shell/flushed?event=quit, which the shell cancels), or 5 seconds after the
close when the page stays silent.
"""

from __future__ import annotations

import time

import pytest

from harness.checks import events_named
from harness.refapp import APP_URL, EXTRA_PORT, MAIN_PORT
from harness.shell import log_line_re

pytestmark = pytest.mark.needs_shell

ACK_TIMEOUT = 5.0
# An acknowledged quit ends long before the time-out would.
FAST_EXIT = 3.0
# Slack for process exit and scheduling on a loaded machine, after the 5 s time-out.
EXIT_SLACK = 2.5

FLUSHED = log_line_re("INFO", "moravel_lib::flush", "Quit: the page flushed its drafts")
TIMED_OUT = log_line_re("WARN", "moravel_lib::flush", "Quit: no flush acknowledgment after 5s, proceeding anyway")
IGNORED_ACK = r"\[WARN\]\[moravel_lib::flush\] ignored a \w+ acknowledgment"


def close_and_wait(shell, timeout: float = ACK_TIMEOUT + 10) -> tuple[int, float]:
    started = time.monotonic()
    shell.close_via_wm()
    status = shell.wait_exit(timeout)
    elapsed = time.monotonic() - started
    print(f"shell exited with {status} {elapsed:.2f}s after the close")
    return status, elapsed


def assert_single_quit_flush(app) -> dict:
    quits = events_named(app, "moravel:quit")
    assert len(quits) == 1, f"the page received {len(quits)} quit events\n{app.describe()}"
    others = [o["name"] for o in app.observations("event") if o["name"] != "moravel:quit"]
    assert others == [], f"unexpected page events: {others}"
    saved = app.observations("drafts-saved")
    assert len(saved) == 1 and saved[0]["ok"] is True and saved[0]["reason"] == "quit", saved
    return quits[0]


@pytest.mark.parametrize("ack_origin", [None, f"https://localhost:{EXTRA_PORT}"],
                         ids=["same-origin", "app-host-other-port"])
def test_close_with_acknowledging_page_exits_promptly(shell, app, ack_origin):
    if ack_origin:
        app.configure(ack_origin=ack_origin)
    before = app.last_seq()
    status, elapsed = close_and_wait(shell)
    assert status == 0, shell.describe()
    assert elapsed < FAST_EXIT, f"exit took {elapsed:.2f}s after the close\n{shell.describe()}"

    event = assert_single_quit_flush(app)
    assert event["seq"] > before and event["page"] == shell.home_load["page"]
    acks = app.observations("ack")
    origin = ack_origin or f"https://localhost:{MAIN_PORT}"
    assert [a["url"] for a in acks] == [f"{origin}/__shell/flushed?event=quit"]
    saved = app.observations("drafts-saved")[0]
    assert event["seq"] < saved["seq"] < acks[0]["seq"]
    # The shell cancelled the acknowledgement: it never reached the server.
    assert [r["path"] for r in app.observations("request")] == ["/"]

    assert len(shell.log_matches(FLUSHED)) == 1, shell.describe()
    assert shell.log_matches(TIMED_OUT) == []
    assert shell.log_matches(IGNORED_ACK) == []


def test_close_with_silent_page_exits_after_timeout(shell, app):
    app.configure(ack=False)
    started = time.monotonic()
    shell.close_via_wm()
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == "moravel:quit", 5, "the quit event")
    # The window stays open while the shell waits for the page.
    time.sleep(1.5)
    assert shell.alive(), shell.describe()
    assert shell.find_windows() != [], "the window went away during the flush"
    status = shell.wait_exit(ACK_TIMEOUT + 10)
    elapsed = time.monotonic() - started
    print(f"shell exited with {status} {elapsed:.2f}s after the close")
    assert status == 0, shell.describe()
    assert ACK_TIMEOUT - 0.05 <= elapsed <= ACK_TIMEOUT + EXIT_SLACK, f"exit {elapsed:.2f}s after the close"

    assert_single_quit_flush(app)
    assert app.observations("ack") == []
    assert len(shell.log_matches(TIMED_OUT)) == 1, shell.describe()
    assert shell.log_matches(FLUSHED) == []


def test_second_close_during_flush_changes_nothing(shell, app):
    delay_ms = 1500
    app.configure(ack_delay_ms=delay_ms)
    started = time.monotonic()
    shell.close_via_wm()
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == "moravel:quit", 5, "the quit event")
    shell.close_via_wm()
    time.sleep(0.2)
    shell.close_via_net_close()
    status = shell.wait_exit(ACK_TIMEOUT + 10)
    elapsed = time.monotonic() - started
    print(f"shell exited with {status} {elapsed:.2f}s after the close")
    assert status == 0, shell.describe()
    # The repeated closes neither cut the flush short nor started a second wait.
    assert delay_ms / 1000 <= elapsed < delay_ms / 1000 + FAST_EXIT, f"exit {elapsed:.2f}s after the close"

    assert_single_quit_flush(app)
    assert len(app.observations("ack")) == 1
    assert len(shell.log_matches(FLUSHED)) == 1, shell.describe()
    assert shell.log_matches(TIMED_OUT) == []
    assert shell.log_matches(IGNORED_ACK) == []


def test_acknowledgement_with_extra_query_is_an_ordinary_navigation(shell, app):
    query = "event=quit&x=1"
    app.configure(ack_query=query)
    target = f"{APP_URL}__shell/flushed?{query}"
    started = time.monotonic()
    shell.close_via_wm()
    # The navigation really happens: the server serves it and the app loads there.
    request = app.wait_for(lambda o: o["kind"] == "request" and o["path"] == f"/__shell/flushed?{query}", 5,
                           "the server to see the navigation")
    # The page reported its acknowledgement before it navigated.
    acks = app.observations("ack")
    assert [a["url"] for a in acks] == [target] and acks[0]["seq"] < request["seq"]
    load = app.wait_for_load(5, href=target)
    assert load["page"] != shell.home_load["page"]
    status = shell.wait_exit(ACK_TIMEOUT + 10)
    elapsed = time.monotonic() - started
    print(f"shell exited with {status} {elapsed:.2f}s after the close")
    assert status == 0, shell.describe()
    assert ACK_TIMEOUT - 0.05 <= elapsed <= ACK_TIMEOUT + EXIT_SLACK, f"exit {elapsed:.2f}s after the close"

    assert_single_quit_flush(app)
    assert len(shell.log_matches(TIMED_OUT)) == 1, shell.describe()
    assert shell.log_matches(FLUSHED) == []
    assert shell.log_matches(IGNORED_ACK) == []
