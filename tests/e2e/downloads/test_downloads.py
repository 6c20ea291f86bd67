"""Downloads the page starts are saved through the native save dialog: written under a hidden
temporary name beside the chosen file, moved onto it only when complete, and cleaned up (with one
error dialog) when the transfer fails. The dialog is driven with keys, as a user would."""

from __future__ import annotations

import os
import time
from pathlib import Path

import pytest

from desktop_windows import (FAILED_TITLE, SAVE_TITLE, press, save_as, titled, wait_for_new_window,
                             wait_gone, windows_of)
from download_server import body_for
from harness.deadline import wait_until
from harness.shell import log_line_re

pytestmark = pytest.mark.needs_shell

DIALOG_TIMEOUT = 20.0
TRANSFER_TIMEOUT = 30.0
SETTLE = 2.0  # time for a wrongly shown dialog or a wrongly written file to appear

FAILED_LINE = log_line_re("ERROR", "moravel_lib::download", "a download failed")
ANY_DOWNLOAD_LINE = r"^\[[^\]]*\]\[[^\]]*\]\[[A-Z]+\]\[moravel_lib::download\] .*$"


def temporary_name(name: str) -> str:
    return f".{name}.moravel-download"


# WebKit itself creates the destination it is given (our temporary file) empty and writes the
# body into a working copy beside it, which it renames onto that destination once complete.
def working_name(name: str) -> str:
    return temporary_name(name) + ".wkdownload"


def in_transfer(name: str) -> list[str]:
    """What a folder holds while a download to name is being written."""
    return sorted([temporary_name(name), working_name(name)])


def listing(folder: Path) -> list[str]:
    return sorted(os.listdir(folder))


def open_save_dialog(page, url: str | None = None, start=None) -> int:
    """The page clicks a link to url (or start() starts a download); returns the save dialog."""
    before = {wid for wid, _ in windows_of(page.env, page.shell.pid)}
    if start is None:
        page.click(url)
    else:
        start()
    return wait_for_new_window(page.env, page.shell.pid, before, DIALOG_TIMEOUT,
                               f"the {SAVE_TITLE!r} dialog for {url or 'the page'}", SAVE_TITLE)


def wait_listing(folder: Path, expected: list[str], what: str) -> None:
    wait_until(lambda: listing(folder) == expected, TRANSFER_TIMEOUT, what,
               details=lambda: f"{folder} holds {listing(folder)}")


def wait_transfer(server, tag: str, state: str) -> None:
    wait_until(lambda: server.transfer(tag) == state, TRANSFER_TIMEOUT, f"the server's transfer {tag} to be {state}",
               details=lambda: f"transfer {tag} is {server.transfer(tag)}")


def download_records(page) -> list[str]:
    return [m.group(0) for m in page.shell.log_matches(ANY_DOWNLOAD_LINE, page.log_start)]


def use_download_folder(page, folder: Path) -> None:
    """Name folder as the user's download directory, the way the desktop records it."""
    home = page.shell.user.home
    relative = folder.relative_to(home)
    (page.shell.user.config / "user-dirs.dirs").write_text(
        "# written by the test\n"
        'XDG_DESKTOP_DIR="$HOME/Desktop"\n'
        f'XDG_DOWNLOAD_DIR="$HOME/{relative}"\n')


def test_saves_through_a_hidden_temporary_file(download_page):
    page, server = download_page, download_page.server
    size = 256 * 1024
    dialog = open_save_dialog(page, server.file_url("slow", size, "draft export.bin", "gate"))
    # A name of the user's own, not the suggested one.
    save_as(page.env, dialog, str(page.folder / "Chapter 3.pdf"))
    wait_gone(page.env, page.shell.pid, dialog, DIALOG_TIMEOUT, "the save dialog to close")
    wait_transfer(server, "slow", "held")

    working = page.folder / working_name("Chapter 3.pdf")
    wait_until(lambda: working.exists() and working.stat().st_size > 0, TRANSFER_TIMEOUT,
               "the first half of the transfer on disk", details=lambda: f"{page.folder} holds {listing(page.folder)}")
    # Mid-transfer the folder holds hidden files only, and they hold what was sent so far.
    assert listing(page.folder) == in_transfer("Chapter 3.pdf")
    assert body_for("slow", size).startswith(working.read_bytes())

    server.release("slow")
    wait_listing(page.folder, ["Chapter 3.pdf"], "the download to be moved into place")
    assert (page.folder / "Chapter 3.pdf").read_bytes() == body_for("slow", size)
    time.sleep(SETTLE)
    assert titled(page.env, page.shell.pid, FAILED_TITLE) == []
    assert download_records(page) == []


def test_cancelling_the_dialog_leaves_nothing_and_says_nothing(download_page):
    page, server = download_page, download_page.server
    downloads = page.shell.user.home / "Downloads"
    downloads.mkdir(exist_ok=True)
    use_download_folder(page, downloads)
    dialog = open_save_dialog(page, server.file_url("cancelled", 64 * 1024, "unwanted.bin", "gate"))
    press(page.env, dialog, "Escape")
    wait_gone(page.env, page.shell.pid, dialog, DIALOG_TIMEOUT, "the save dialog to close")
    time.sleep(SETTLE)
    server.release("cancelled")  # were the transfer still running, it would finish now
    time.sleep(SETTLE)
    assert listing(downloads) == []
    assert listing(page.folder) == []
    assert [title for _, title in windows_of(page.env, page.shell.pid)] == ["Moravel"]
    assert download_records(page) == []


def test_choosing_an_existing_file_asks_then_replaces_it(download_page):
    page, server = download_page, download_page.server
    existing = page.folder / "notes.txt"
    existing.write_bytes(b"the old notes\n")
    before = {wid for wid, _ in windows_of(page.env, page.shell.pid)}
    dialog = open_save_dialog(page, server.file_url("replacement", 40000, "notes.txt"))
    save_as(page.env, dialog, str(existing))
    question = wait_for_new_window(page.env, page.shell.pid, before | {dialog}, DIALOG_TIMEOUT,
                                   "the question whether to replace the file")
    # Nothing is written while the question is open.
    assert existing.read_bytes() == b"the old notes\n"
    assert listing(page.folder) == ["notes.txt"]
    press(page.env, question, "alt+r")  # the "Replace" button
    wait_gone(page.env, page.shell.pid, dialog, DIALOG_TIMEOUT, "the save dialog to close")
    wait_until(lambda: existing.read_bytes() == body_for("replacement", 40000), TRANSFER_TIMEOUT,
               "the old file to be replaced", details=lambda: f"{page.folder} holds {listing(page.folder)}")
    wait_listing(page.folder, ["notes.txt"], "only the replaced file to remain")
    assert download_records(page) == []


def test_a_leftover_temporary_file_is_removed_before_the_transfer(download_page):
    page, server = download_page, download_page.server
    size = 128 * 1024
    leftover = page.folder / temporary_name("report.bin")
    stale = b"STALE" * 100000  # longer than the new download, so any remnant would show
    leftover.write_bytes(stale)
    dialog = open_save_dialog(page, server.file_url("fresh", size, "report.bin", "gate"))
    save_as(page.env, dialog, str(page.folder / "report.bin"))
    wait_transfer(server, "fresh", "held")
    working = page.folder / working_name("report.bin")
    wait_until(lambda: working.exists() and working.stat().st_size > 0, TRANSFER_TIMEOUT,
               "the new transfer on disk", details=lambda: f"{page.folder} holds {listing(page.folder)}")
    assert listing(page.folder) == in_transfer("report.bin")
    # The stale bytes are gone: the temporary name was made afresh for this transfer.
    assert leftover.read_bytes() == b""
    assert body_for("fresh", size).startswith(working.read_bytes())
    server.release("fresh")
    wait_listing(page.folder, ["report.bin"], "the download to be moved into place")
    assert (page.folder / "report.bin").read_bytes() == body_for("fresh", size)
    assert download_records(page) == []


def test_an_aborted_transfer_is_cleaned_up_and_reported_once(download_page):
    page, server = download_page, download_page.server
    dialog = open_save_dialog(page, server.file_url("aborted", 256 * 1024, "big.bin", "abort"))
    save_as(page.env, dialog, str(page.folder / "big.bin"))
    wait_transfer(server, "aborted", "held")
    wait_listing(page.folder, in_transfer("big.bin"), "the transfer under the temporary name")
    server.release("aborted")  # the server resets the connection half-way

    error = wait_until(lambda: titled(page.env, page.shell.pid, FAILED_TITLE), DIALOG_TIMEOUT,
                       f"the {FAILED_TITLE!r} dialog",
                       details=lambda: f"windows: {windows_of(page.env, page.shell.pid)}\n{page.shell.describe()}")
    page.shell.wait_for_log(FAILED_LINE, TRANSFER_TIMEOUT, page.log_start)
    time.sleep(SETTLE)
    assert len(titled(page.env, page.shell.pid, FAILED_TITLE)) == 1
    assert download_records(page) == [m.group(0) for m in page.shell.log_matches(FAILED_LINE, page.log_start)]
    assert len(download_records(page)) == 1
    assert listing(page.folder) == []
    press(page.env, error[0], "Return")  # its single OK button
    wait_gone(page.env, page.shell.pid, error[0], DIALOG_TIMEOUT, "the error dialog to close")


@pytest.mark.parametrize("taken,expected", [
    pytest.param(["Quarterly Report.tar.gz"], "Quarterly Report (1).tar.gz", id="first-counter"),
    pytest.param(["Quarterly Report.tar.gz", "Quarterly Report (1).tar.gz"], "Quarterly Report (2).tar.gz",
                 id="next-free-counter"),
])
def test_a_taken_suggested_name_is_offered_with_a_counter(download_page, taken, expected):
    page, server = download_page, download_page.server
    fetched = page.shell.user.home / "Fetched files"
    fetched.mkdir(exist_ok=True)
    for name in taken:
        (fetched / name).write_bytes(b"an earlier download")
    use_download_folder(page, fetched)
    try:
        dialog = open_save_dialog(page, server.file_url("counted", 5000, "Quarterly Report.tar.gz"))
        press(page.env, dialog, "Return")  # accept the folder and name the dialog offers
        wait_listing(fetched, sorted(taken + [expected]), f"{expected!r} in the download folder")
        assert (fetched / expected).read_bytes() == body_for("counted", 5000)
        for name in taken:
            assert (fetched / name).read_bytes() == b"an earlier download"
    finally:
        for entry in fetched.iterdir():
            entry.unlink()


def test_a_suggested_name_cannot_leave_the_download_folder(download_page):
    page, server = download_page, download_page.server
    home = page.shell.user.home
    fetched = home / "inbox" / "downloads"
    fetched.mkdir(parents=True, exist_ok=True)
    use_download_folder(page, fetched)
    try:
        dialog = open_save_dialog(page, server.file_url("escape", 300, "../../escape.txt"))
        press(page.env, dialog, "Return")
        wait_until(lambda: len(listing(fetched)) == 1, TRANSFER_TIMEOUT, "the download in the download folder",
                   details=lambda: f"{fetched} holds {listing(fetched)}")
        saved = fetched / listing(fetched)[0]
        assert saved.read_bytes() == body_for("escape", 300)
        assert "/" not in saved.name and saved.name not in (".", "..")
        for outside in (home, home / "inbox", home.parent):
            assert not (outside / "escape.txt").exists()
    finally:
        for entry in fetched.iterdir():
            entry.unlink()


def test_the_page_saves_content_of_its_own(download_page):
    page = download_page
    fetched = page.shell.user.home / "Downloads"
    fetched.mkdir(exist_ok=True)
    use_download_folder(page, fetched)
    text = "# Chapter 3\n\nIt was a bright cold day in April. \u00e9\u00e8\n"
    try:
        dialog = open_save_dialog(page, start=lambda: page.save_text(text, "chapter-3.md"))
        press(page.env, dialog, "Return")  # the name the page gave, in the download folder
        wait_listing(fetched, ["chapter-3.md"], "the page's file in the download folder")
        assert (fetched / "chapter-3.md").read_bytes() == text.encode()
        assert download_records(page) == []
    finally:
        for entry in fetched.iterdir():
            entry.unlink()
