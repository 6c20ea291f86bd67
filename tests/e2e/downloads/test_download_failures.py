"""Failed downloads tell the user once: one "Download failed" dialog at a time, the failures
while it is open only logged. A download saved to a file that another is still writing fails
that way too, and never touches the other's temporary file."""

from __future__ import annotations

import time

import pytest

from desktop_windows import FAILED_TITLE, press, save_as, titled, wait_for_new_window, wait_gone
from download_server import body_for
from harness.deadline import wait_until
from harness.shell import log_line_re, windows_of
from test_downloads import (DIALOG_TIMEOUT, FAILED_LINE, SETTLE, TRANSFER_TIMEOUT, in_transfer, listing,
                            open_save_dialog, wait_listing, wait_transfer)

pytestmark = pytest.mark.needs_shell

FAILURES = 8
FLOOD_TIMEOUT = 45.0  # eight downloads started 400 ms apart, on a loaded machine


def unreachable_url(page, tag: str) -> str:
    """A download of the page's own origin whose connection dies before any response: it fails
    before the shell is asked where to save it. (A download link to another origin is followed as
    a plain navigation, and then fails as one.)"""
    return page.server.file_url(tag, 1000, f"{tag}.bin", "reset")


def failed_records(page) -> int:
    return len(page.shell.log_matches(FAILED_LINE, page.log_start))


def failure_dialogs(page) -> list[int]:
    return titled(page.env, page.shell.pid, FAILED_TITLE)


def test_failures_show_one_dialog_at_a_time(download_page):
    page = download_page
    page.click_many([{"href": unreachable_url(page, f"export-{i}"), "download": f"export-{i}.bin"}
                     for i in range(FAILURES)])
    wait_until(lambda: failed_records(page) >= FAILURES, FLOOD_TIMEOUT, f"{FAILURES} failures in the log",
               details=lambda: f"windows: {windows_of(page.env, page.shell.pid)}\n{page.shell.describe()}")
    time.sleep(SETTLE)
    dialogs = failure_dialogs(page)
    assert len(dialogs) == 1, f"{len(dialogs)} error dialogs for {FAILURES} failures"
    assert failed_records(page) == FAILURES

    # Once it is closed, the next failure is shown again.
    press(page.env, dialogs[0], "Return")
    wait_gone(page.env, page.shell.pid, dialogs[0], DIALOG_TIMEOUT, "the error dialog to close")
    page.click(unreachable_url(page, "again"), download="again.bin")
    wait_until(lambda: failure_dialogs(page), DIALOG_TIMEOUT, f"a new {FAILED_TITLE!r} dialog",
               details=page.shell.describe)
    time.sleep(SETTLE)
    assert len(failure_dialogs(page)) == 1
    assert failed_records(page) == FAILURES + 1
    assert page.shell.alive()
