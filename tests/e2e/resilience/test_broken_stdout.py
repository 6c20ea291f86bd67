"""Standard output piped into a reader that has gone away: the log lines the shell writes there
fail, and the shell carries on to a normal quit, flush and window-state save included."""

from __future__ import annotations

import os
import subprocess

import pytest

from harness.refapp import APP_URL
from harness.shell import APP_ID, Shell, log_line_re, shell_for_test

pytestmark = pytest.mark.needs_shell

START_TIMEOUT = 40.0
FLUSHED = log_line_re("INFO", "moravel_lib::flush", "Quit: the page flushed its drafts")


class PipedShell(Shell):
    """A shell whose standard output is a pipe held by the test."""

    reader: int | None = None

    def start(self) -> "PipedShell":
        self.workdir.mkdir(parents=True, exist_ok=True)
        reader, writer = os.pipe()
        try:
            with open(self.stderr_path, "wb") as err:
                self.proc = subprocess.Popen([str(self.binary)], stdin=subprocess.DEVNULL, stdout=writer, stderr=err,
                                             env=self.env, cwd=self.workdir, start_new_session=True)
        finally:
            os.close(writer)
        self.reader = reader
        return self

    def close_reader(self) -> None:
        if self.reader is not None:
            os.close(self.reader)
            self.reader = None


@pytest.fixture
def piped_shell(desktop, user_env, tmp_path, request):
    shells = shell_for_test(PipedShell, user_env, tmp_path / "shell", request.node)
    sh = next(shells)
    yield sh
    sh.close_reader()
    next(shells, None)


def test_a_closed_stdout_reader_does_not_stop_the_quit(piped_shell, app):
    sh = piped_shell
    state_file = sh.user.config / APP_ID / ".window-state.json"
    sh.start()
    sh.wait_for_window(START_TIMEOUT)
    app.wait_for_load(START_TIMEOUT, href=APP_URL)
    assert not state_file.exists()

    sh.close_reader()  # from now on every write to standard output meets a broken pipe
    sh.close_via_wm()
    status = sh.wait_exit(15)

    assert status == 0, f"the shell ended with {status}\n{sh.describe()}"
    # The flush ran, and was logged to the file although standard output failed.
    assert len(sh.log_matches(FLUSHED)) == 1, sh.describe()
    assert state_file.exists(), "the window state was not saved"
    # The failed writes were reported as failed log writes.
    report = sh.stderr_text()
    assert "Error performing logging." in report and "Quit: the page flushed its drafts" in report, report
    assert "Broken pipe" in report, report
