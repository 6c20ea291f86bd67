"""Several downloads at once: each is its own download, even two of one URL, and their save
dialogs take turns, one on screen at a time; a page that starts more than the line holds has the
rest refused, with a line in the log."""

from __future__ import annotations

import time

import pytest

from desktop_windows import FAILED_TITLE, SAVE_TITLE, press, save_as, titled, wait_for_new_window, wait_gone
from download_server import body_for
from harness.deadline import wait_until
from harness.shell import log_line_re, windows_of
from test_downloads import DIALOG_TIMEOUT, SETTLE, download_records, listing, wait_listing, wait_transfer

pytestmark = pytest.mark.needs_shell

FLOOD_TIMEOUT = 45.0  # eleven downloads started 400 ms apart, on a loaded machine
MAX_WAITING = 8  # downloads that may wait for the save dialog while one has it
REFUSED_LINE = log_line_re("WARN", "moravel_lib::download",
                           f"a download was refused: {MAX_WAITING} downloads are already waiting for the save dialog")


def save_dialogs(page) -> list[int]:
    return titled(page.env, page.shell.pid, SAVE_TITLE)


def next_dialog(page, seen: set[int], what: str) -> int:
    """The next save dialog, once the one before it has gone; it must be the only one shown."""
    wid = wait_for_new_window(page.env, page.shell.pid, seen, DIALOG_TIMEOUT, what, SAVE_TITLE)
    time.sleep(0.5)  # a second dialog opened at the same time would be on screen by now
    assert save_dialogs(page) == [wid], f"more than one save dialog: {windows_of(page.env, page.shell.pid)}"
    seen.add(wid)
    return wid


def test_two_downloads_of_one_url_each_end_complete_in_their_own_file(download_page):
    page, server = download_page, download_page.server
    size = 192 * 1024
    url = server.file_url("twin", size, "twin.bin", "stagger")
    seen = {wid for wid, _ in windows_of(page.env, page.shell.pid)}
    page.click_many([{"href": url, "download": "twin.bin"}, {"href": url, "download": "twin.bin"}])
    names = ["first copy.bin", "second copy.bin"]
    for name in names:
        dialog = next_dialog(page, seen, f"the save dialog for {name!r}")
        save_as(page.env, dialog, str(page.folder / name))
        wait_gone(page.env, page.shell.pid, dialog, DIALOG_TIMEOUT, "the save dialog to close")
    wait_transfer(server, "twin#1", "held")
    wait_transfer(server, "twin#2", "held")

    # One transfer ends while the other is still held half-way: the one that ended is in place,
    # the other is still only its hidden temporary file.
    server.release("twin#1")
    wait_transfer(server, "twin#1", "sent")
    wait_until(lambda: len([n for n in listing(page.folder) if n in names]) == 1, DIALOG_TIMEOUT,
               "the first transfer to be moved into place", details=lambda: f"{page.folder} holds {listing(page.folder)}")
    done = [n for n in listing(page.folder) if n in names][0]
    assert (page.folder / done).read_bytes() == body_for("twin", size)
    held = names[1 - names.index(done)]
    assert f".{held}.moravel-download" in listing(page.folder)

    server.release("twin#2")
    wait_listing(page.folder, names, "both downloads in place and nothing else")
    for name in names:
        assert (page.folder / name).read_bytes() == body_for("twin", size), name
    time.sleep(SETTLE)
    assert titled(page.env, page.shell.pid, FAILED_TITLE) == []
    assert download_records(page) == []


def test_save_dialogs_take_turns_and_a_flood_is_refused(download_page):
    page = download_page
    refused = 2
    count = 1 + MAX_WAITING + refused  # one with the dialog, a full line, and two too many
    texts = {f"export-{i}.txt": f"export number {i}\n" * (i + 1) for i in range(count)}
    seen = {wid for wid, _ in windows_of(page.env, page.shell.pid)}
    page.click_many([{"text": text, "download": name} for name, text in texts.items()])

    wait_until(lambda: len(page.shell.log_matches(REFUSED_LINE, page.log_start)) >= refused, FLOOD_TIMEOUT,
               f"{refused} refusals in the log",
               details=lambda: (f"the page clicked: {page.server.reports(page.run, 'clicked')}\n"
                                f"windows: {windows_of(page.env, page.shell.pid)}\n{page.shell.describe()}"))
    # Each waiting download gets its turn, one dialog at a time: the first three are saved under
    # names of the user's own, the others cancelled.
    saved = []
    for turn in range(1 + MAX_WAITING):
        dialog = next_dialog(page, seen, f"save dialog number {turn + 1}")
        if turn < 3:
            saved.append(f"turn {turn + 1}.txt")
            save_as(page.env, dialog, str(page.folder / saved[-1]))
        else:
            press(page.env, dialog, "Escape")
        wait_gone(page.env, page.shell.pid, dialog, DIALOG_TIMEOUT, "the save dialog to close")
    time.sleep(SETTLE)
    assert save_dialogs(page) == [], "a refused download was asked about after all"

    wait_listing(page.folder, sorted(saved), "the three saved downloads")
    contents = [(page.folder / name).read_text() for name in saved]
    assert len(set(contents)) == 3 and set(contents) <= set(texts.values())
    # The refusals are the only records, and say nothing to the user.
    assert len(page.shell.log_matches(REFUSED_LINE, page.log_start)) == refused
    assert len(download_records(page)) == refused
    assert titled(page.env, page.shell.pid, FAILED_TITLE) == []
    assert page.shell.alive()
