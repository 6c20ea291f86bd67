"""The libraries' own messages in the log: a GTK module that misuses GTK and GLib (loaded through
GTK_MODULES, as a desktop can name any module) makes GTK and GLib report criticals inside the
running shell, and each one is a line of the log file, at ERROR under its log domain, in the
log's own format. With G_DEBUG=fatal-criticals the first of them still ends the shell, after it
has been written to the log."""

from __future__ import annotations

import re
import signal
from pathlib import Path

import pytest

from harness.refapp import APP_URL
from harness.shell import Shell, log_line_re, shell_binary

pytestmark = pytest.mark.needs_shell

START_TIMEOUT = 40.0
GTK_CRITICAL = log_line_re("ERROR", "Gtk", "gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed")
GLIB_CRITICAL = log_line_re("ERROR", "GLib", "g_variant_new_string: assertion 'string != NULL' failed")
MODULE_DEBUG = "a debug message from the module"


def faulty_module() -> Path:
    # Built beside the shell: <build>/src/moravel and <build>/tests/tools/moravel-critical-module.so.
    module = shell_binary().parents[1] / "tests" / "tools" / "moravel-critical-module.so"
    if not module.exists():
        pytest.skip(f"the faulty GTK module is not built: {module}")
    return module


@pytest.fixture
def module_env(user_env):
    env = dict(user_env.env, GTK_MODULES=str(faulty_module()), G_MESSAGES_DEBUG="moravel-test-module")
    return env


def test_gtk_and_glib_criticals_are_lines_of_the_log(module_env, app, tmp_path):
    shell = Shell(module_env, tmp_path / "shell").start()
    try:
        shell.wait_for_window(START_TIMEOUT)
        app.wait_for_load(START_TIMEOUT, href=APP_URL)
        shell.wait_for_log(GTK_CRITICAL, 10)
        # Logged from a thread of the module's own, once the loop runs.
        shell.wait_for_log(GLIB_CRITICAL, 10)
        assert shell.alive(), shell.describe()
    finally:
        shell.kill()
    log = shell.log_text()
    assert len(shell.log_matches(GTK_CRITICAL)) == 1 and len(shell.log_matches(GLIB_CRITICAL)) == 1, log
    # Standard output has the log's lines as well; standard error no longer has them.
    assert len(re.findall(GTK_CRITICAL, shell.stdout_text(), re.MULTILINE)) == 1, shell.describe()
    assert "GTK_IS_WIDGET" not in shell.stderr_text(), shell.describe()
    # A debug message does not reach the log without debug logging; G_MESSAGES_DEBUG still lets
    # GLib print it, as it always did.
    assert MODULE_DEBUG not in log
    assert MODULE_DEBUG in shell.stdout_text() + shell.stderr_text(), shell.describe()


def test_a_fatal_critical_is_logged_before_it_ends_the_shell(module_env, tmp_path):
    env = dict(module_env, G_DEBUG="fatal-criticals")
    shell = Shell(env, tmp_path / "shell").start()
    try:
        status = shell.wait_exit(START_TIMEOUT)
    finally:
        shell.kill()
    # GLib stops the process at the critical with a breakpoint trap (or an abort).
    assert status in (-signal.SIGTRAP, -signal.SIGABRT), f"the shell ended with {status}\n{shell.describe()}"
    assert len(shell.log_matches(GTK_CRITICAL)) == 1, shell.describe()
    assert shell.log_matches(GLIB_CRITICAL) == [], shell.describe()
