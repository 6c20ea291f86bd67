"""Start-up paths that end before any window: an unusable log directory stops the shell with the
documented message and an abort, and a missing one is created."""

from __future__ import annotations

import signal

import pytest

from harness.shell import APP_ID, Shell

pytestmark = pytest.mark.needs_shell


def test_unusable_log_directory_stops_start_up(desktop, user_env, tmp_path):
    blocker = tmp_path / "not-a-directory"
    blocker.write_text("a file where the data directory should be")
    env = dict(user_env.env, XDG_DATA_HOME=str(blocker))
    shell = Shell(env, tmp_path / "shell").start()
    try:
        status = shell.wait_exit(30)
        assert status == -signal.SIGABRT, f"expected an abort, got {status}"
        assert "failed to build Moravel: could not create the log directory" in shell.stderr_text()
        assert shell.find_windows() == []
    finally:
        shell.kill()


def test_missing_log_directory_is_created(shell):
    log_dir = shell.user.data / APP_ID / "logs"
    assert (log_dir / "Moravel.log").is_file()
