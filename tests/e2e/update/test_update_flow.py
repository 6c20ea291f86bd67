"""Update checks against a loopback release server: what the user is told after a check from the
menu, the silence of the check at start-up, and "Install and Restart" from offer to restart."""

from __future__ import annotations

import os
import stat
import time
from pathlib import Path

import pytest

from harness.checks import events_named
from harness.refapp import APP_URL
from harness.shell import Shell, log_line_re, shell_binary
from menu_driver import (X11, choose, click_dialog_button, read_message_dialog, wait_for_window_titled,
                         wait_window_gone, windows_titled)
from release_server import BASE_URL, MANIFEST_PATH

pytestmark = pytest.mark.needs_shell

HINT = "\n\nYou can download the latest version from moravel.test/download."
PACKAGE_PATH = "/desktop/Moravel_0.2.0_amd64.AppImage"
DIALOG_TITLES = ("Update available", "You have the latest version", "Could not check for updates")


def manifest(version: str = "0.2.0", notes: str | None = None, signature: str = "c2lnbmF0dXJl") -> dict:
    body = {"version": version, "pub_date": "2026-12-01T10:00:00Z",
            "platforms": {"linux-x86_64": {"url": BASE_URL + PACKAGE_PATH, "signature": signature}}}
    if notes is not None:
        body["notes"] = notes
    return body


def update_lines(shell, start: int = 0) -> list[str]:
    return [m.group(0) for m in shell.log_matches(r"^.*\[moravel_lib::update\].*$", start)]


def dialogs_of(shell) -> list[str]:
    return [t for t in DIALOG_TITLES if windows_titled(shell.env, shell.pid, t)]


def wait_startup_check(shell, releases) -> None:
    """The check at start-up has asked the server and had time to show what it would show."""
    deadline = time.monotonic() + 15
    while releases.requested(MANIFEST_PATH) == 0:
        assert time.monotonic() < deadline, f"no update request reached the server\n{shell.describe()}"
        time.sleep(0.1)
    time.sleep(2)


def open_dialog(shell, title: str) -> tuple[int, str, str]:
    wid = wait_for_window_titled(shell.env, shell.pid, title, details=shell.describe)
    primary, secondary = read_message_dialog(shell.env, wid)
    return wid, primary, secondary


def close_dialog(shell, wid: int) -> None:
    click_dialog_button(shell.env, wid, 0, 1)
    wait_window_gone(shell.env, shell.pid, wid)


def test_startup_check_without_update_shows_and_logs_nothing(releases, shell):
    releases.serve_manifest(manifest(version="0.1.0"))
    wait_startup_check(shell, releases)
    assert dialogs_of(shell) == []
    assert update_lines(shell) == []
    assert releases.requested(PACKAGE_PATH) == 0


def test_startup_check_failure_only_logs(releases, tmp_path, user_env, app):
    releases.serve_manifest(None, status=500)
    sh = Shell(user_env.env, tmp_path / "shell").start()
    try:
        sh.wait_for_window(40)
        sh.wait_for_log(log_line_re("ERROR", "moravel_lib::update",
                                    "update check failed: Could not fetch a valid release JSON from the remote"))
        time.sleep(2)
        assert dialogs_of(sh) == []
    finally:
        sh.kill()


def test_requested_check_says_the_running_version_is_the_latest(releases, shell):
    wait_startup_check(shell, releases)
    choose(shell.env, shell.window, "check-updates")
    wid, primary, secondary = open_dialog(shell, "You have the latest version")
    assert (primary, secondary) == ("You have the latest version", "Moravel 0.1.0 is the latest version.")
    with X11(shell.env) as x:
        assert x.transient_for(wid) == 0, "the notice is attached to the main window"
        assert "_NET_WM_STATE_MODAL" in x.net_wm_state(wid)
    close_dialog(shell, wid)
    assert releases.requested(MANIFEST_PATH) == 2
    assert update_lines(shell) == []


@pytest.mark.parametrize("notes,text", [
    ("\n\n  Faster start-up.\nFewer surprises.\n \n", "Moravel 0.2.0 is available.\n\nFaster start-up.\nFewer surprises."),
    (" \n\t \n", "Moravel 0.2.0 is available."),
    (None, "Moravel 0.2.0 is available."),
], ids=["notes-trimmed", "blank-notes", "no-notes"])
def test_requested_check_offers_the_update_and_later_forgets_it(releases, shell, notes, text, tmp_path):
    wait_startup_check(shell, releases)
    start = shell.log_size()
    releases.serve_manifest(manifest(notes=notes))
    choose(shell.env, shell.window, "check-updates")
    wid, primary, secondary = open_dialog(shell, "Update available")
    print(f"screenshot: {shell.screenshot(tmp_path / 'offer.png')}")
    assert (primary, secondary) == ("Update available", text)
    click_dialog_button(shell.env, wid, 1, 2)  # "Later"
    wait_window_gone(shell.env, shell.pid, wid)
    time.sleep(1.5)
    assert releases.requested(PACKAGE_PATH) == 0, "Later downloaded the package"
    assert update_lines(shell, start) == []
    assert shell.alive() and dialogs_of(shell) == []


def test_requested_check_failure_names_the_error_and_the_download_page(releases, shell):
    wait_startup_check(shell, releases)
    releases.serve_manifest(None, status=404)
    choose(shell.env, shell.window, "check-updates")
    wid, primary, secondary = open_dialog(shell, "Could not check for updates")
    assert primary == "Could not check for updates"
    assert secondary == "Could not fetch a valid release JSON from the remote" + HINT
    close_dialog(shell, wid)
    shell.wait_for_log(log_line_re("ERROR", "moravel_lib::update",
                                   "update check failed: Could not fetch a valid release JSON from the remote"))


def test_download_failure_after_install_and_restart_is_reported(releases, shell, app):
    wait_startup_check(shell, releases)
    releases.serve_manifest(manifest())  # the package itself is not there: 404
    choose(shell.env, shell.window, "check-updates")
    offer = wait_for_window_titled(shell.env, shell.pid, "Update available", details=shell.describe)
    click_dialog_button(shell.env, offer, 0, 2)  # "Install and Restart"
    wid, primary, secondary = open_dialog(shell, "Could not check for updates")
    error = "`Download request failed with status: 404 Not Found`"
    assert secondary == error + HINT
    close_dialog(shell, wid)
    installing = shell.log_matches(log_line_re("INFO", "moravel_lib::update", "installing update 0.2.0"))
    failed = shell.log_matches(log_line_re("ERROR", "moravel_lib::update", f"update check failed: {error}"))
    assert len(installing) == 1 and len(failed) == 1, shell.describe()
    assert installing[0].start() < failed[0].start()
    assert releases.requested(PACKAGE_PATH) == 1
    assert events_named(app, "moravel:quit") == [] and shell.alive()


def write_executable(path, content: str | bytes) -> None:
    if isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content)
    path.chmod(path.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def stamped_as_appimage(binary: Path, target: Path) -> None:
    """A copy of the shell whose package-kind marker says AppImage, as packaging stamps it."""
    data = binary.read_bytes()
    assert data.count(b"MORAVEL_PACKAGE_KIND_IS_UNK") == 1, f"{binary} carries no unpackaged marker"
    write_executable(target, data.replace(b"MORAVEL_PACKAGE_KIND_IS_UNK", b"MORAVEL_PACKAGE_KIND_IS_APP"))


def test_install_and_restart_replaces_the_appimage_and_starts_the_new_one(releases, signer, user_env, app, tmp_path):
    # The "AppImage" the shell runs as: a script that starts a copy of the binary stamped as the
    # AppImage kind (only that kind replaces the file APPIMAGE names).
    appdir = tmp_path / "apps"
    appdir.mkdir()
    appimage = appdir / "Moravel.AppImage"
    binary = tmp_path / "moravel-appimage-kind"
    stamped_as_appimage(shell_binary(), binary)
    write_executable(appimage, f"#!/bin/sh\nexec '{binary}' \"$@\"\n")
    # The release must be an AppImage: an ELF file with the type-2 magic. A copy of Python with
    # that magic in its header padding will do; a sitecustomize module leaves a mark of who ran it.
    marker = tmp_path / "new-version-ran"
    site = tmp_path / "site"
    site.mkdir()
    (site / "sitecustomize.py").write_text(
        f"import os\nopen({str(marker)!r}, 'w').write('0.2.0 pid %d\\n' % os.getpid())\n")
    package = tmp_path / "Moravel_0.2.0_amd64.AppImage"
    python = bytearray(Path(os.path.realpath("/usr/bin/python3")).read_bytes())
    python[8:11] = b"AI\x02"
    write_executable(package, bytes(python))
    releases.serve(PACKAGE_PATH, package.read_bytes())
    releases.serve_manifest(manifest(notes="The new one.", signature=signer.sign(package)))

    env = dict(user_env.env, APPIMAGE=str(appimage), PYTHONPATH=str(site), PYTHONHOME="/usr")
    sh = Shell(env, tmp_path / "shell", binary=appimage).start()
    try:
        sh.wait_for_window(40)
        app.wait_for_load(40, href=APP_URL)
        # The check at start-up offers the release like any other check.
        wid, primary, secondary = open_dialog(sh, "Update available")
        assert secondary == "Moravel 0.2.0 is available.\n\nThe new one."
        click_dialog_button(sh.env, wid, 0, 2)  # "Install and Restart"
        status = sh.wait_exit(30)
    finally:
        sh.kill()
    assert status == 0, sh.describe()
    assert len(sh.log_matches(log_line_re("INFO", "moravel_lib::update", "installing update 0.2.0"))) == 1
    assert len(events_named(app, "moravel:quit")) == 1, app.describe()
    assert appimage.read_bytes() == package.read_bytes(), "the AppImage was not replaced"
    assert os.access(appimage, os.X_OK)
    # The process restarted in place into the new file.
    assert marker.read_text().strip() == f"0.2.0 pid {sh.pid}"
    assert releases.requested(PACKAGE_PATH) == 1
