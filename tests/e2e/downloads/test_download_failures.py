"""Failed downloads tell the user once: one "Download failed" dialog at a time, the failures
while it is open only logged. A download saved to a file that another is still writing fails
that way too, and never touches the other's temporary file; the save dialog offers such a
download a free name in the first place."""

from __future__ import annotations

import time

import pytest

from desktop_windows import FAILED_TITLE, press, save_as, titled, wait_for_new_window, wait_gone
from download_server import body_for
from harness.deadline import wait_until
from harness.shell import log_line_re, windows_of
from test_downloads import (DIALOG_TIMEOUT, FAILED_LINE, SETTLE, TRANSFER_TIMEOUT, download_records, in_transfer,
                            listing, open_save_dialog, use_download_folder, wait_listing, wait_transfer)

pytestmark = pytest.mark.needs_shell

FAILURES = 8
REFUSED_SAME_FILE = log_line_re("ERROR", "moravel_lib::download", "could not save the download: another download is "
                                "still being saved to the same file")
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


def test_a_second_download_to_a_file_being_written_fails_and_spares_the_first(download_page):
    page, server = download_page, download_page.server
    size = 256 * 1024
    target = page.folder / "Chapter 3.pdf"
    first = open_save_dialog(page, server.file_url("first", size, "first.pdf", "gate"))
    save_as(page.env, first, str(target))
    wait_gone(page.env, page.shell.pid, first, DIALOG_TIMEOUT, "the first save dialog to close")
    wait_transfer(server, "first", "held")
    wait_listing(page.folder, in_transfer(target.name), "the first transfer under the temporary name")

    # The same name for another download while the first is half-way: the file does not exist
    # yet, so the dialog has nothing to ask, and the shell refuses the second download.
    before = {wid for wid, _ in windows_of(page.env, page.shell.pid)}
    second = open_save_dialog(page, server.file_url("second", size, "second.pdf"))
    save_as(page.env, second, str(target))
    error = wait_for_new_window(page.env, page.shell.pid, before | {second}, DIALOG_TIMEOUT,
                                f"the {FAILED_TITLE!r} dialog for the second download", FAILED_TITLE)
    page.shell.wait_for_log(REFUSED_SAME_FILE, TRANSFER_TIMEOUT, page.log_start)
    page.shell.wait_for_log(FAILED_LINE, TRANSFER_TIMEOUT, page.log_start)
    assert listing(page.folder) == in_transfer(target.name)

    server.release("first")
    wait_listing(page.folder, [target.name], "the first download to be moved into place")
    assert target.read_bytes() == body_for("first", size)
    time.sleep(SETTLE)
    assert listing(page.folder) == [target.name]
    assert target.read_bytes() == body_for("first", size)
    assert failure_dialogs(page) == [error]
    assert failed_records(page) == 1
    press(page.env, error, "Return")
    wait_gone(page.env, page.shell.pid, error, DIALOG_TIMEOUT, "the error dialog to close")


def test_a_name_being_written_is_not_offered_again(download_page):
    page, server = download_page, download_page.server
    size = 128 * 1024
    fetched = page.shell.user.home / "Downloads"
    fetched.mkdir(exist_ok=True)
    use_download_folder(page, fetched)
    try:
        first = open_save_dialog(page, server.file_url("report-1", size, "report.bin", "gate"))
        press(page.env, first, "Return")  # the name offered
        wait_gone(page.env, page.shell.pid, first, DIALOG_TIMEOUT, "the first save dialog to close")
        wait_transfer(server, "report-1", "held")

        # The same suggested name while the first is half-way: only its hidden files exist, yet
        # the dialog offers the next free name, and accepting it just works.
        second = open_save_dialog(page, server.file_url("report-2", 5000, "report.bin"))
        press(page.env, second, "Return")
        wait_listing(fetched, sorted(in_transfer("report.bin") + ["report (1).bin"]),
                     "the second download in place beside the first's transfer")
        assert (fetched / "report (1).bin").read_bytes() == body_for("report-2", 5000)

        server.release("report-1")
        wait_listing(fetched, ["report (1).bin", "report.bin"], "the first download in place")
        assert (fetched / "report.bin").read_bytes() == body_for("report-1", size)
        time.sleep(SETTLE)
        assert failure_dialogs(page) == []
        assert download_records(page) == []
    finally:
        for entry in fetched.iterdir():
            entry.unlink()
