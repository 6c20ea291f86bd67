"""Fixtures for the window-state tests; the helpers live in window_helpers.py."""

from __future__ import annotations

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from window_helpers import XWindow, run_shell  # noqa: E402


@pytest.fixture
def xwin(desktop):
    window = XWindow(desktop.display)
    yield window
    window.close()


@pytest.fixture
def runs(desktop, app, user_env, tmp_path):
    """Starts the shell again and again for one test user; every run is stopped at the end."""
    started = []

    def start():
        shell = run_shell(user_env, app, tmp_path / f"run{len(started) + 1}")
        started.append(shell)
        return shell

    yield start
    for shell in started:
        shell.kill()
