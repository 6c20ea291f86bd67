"""The shell's top-level windows on the test display, and keys typed into them as a user would."""

from __future__ import annotations

import subprocess
import time

from harness.deadline import wait_until
from harness.shell import windows_of

SAVE_TITLE = "Save File"
FAILED_TITLE = "Download failed"


def titled(env: dict, pid: int, title: str) -> list[int]:
    return [wid for wid, name in windows_of(env, pid) if name == title]


def wait_for_new_window(env: dict, pid: int, before: set[int], timeout: float, what: str,
                        title: str | None = None) -> int:
    def check():
        for wid, name in windows_of(env, pid):
            if wid not in before and (title is None or name == title):
                return wid
        return None
    return wait_until(check, timeout, what, interval=0.1,
                      details=lambda: f"windows of the shell: {windows_of(env, pid)}")


def wait_gone(env: dict, pid: int, wid: int, timeout: float, what: str) -> None:
    wait_until(lambda: wid not in {w for w, _ in windows_of(env, pid)}, timeout, what, interval=0.1,
               details=lambda: f"windows of the shell: {windows_of(env, pid)}")


def _xdotool(env: dict, *args: str) -> None:
    subprocess.run(["xdotool", *args], env=env, check=True, timeout=20, capture_output=True)


def press(env: dict, wid: int, *combos: str) -> None:
    """Bring the window to the front and type the key combinations (xdotool syntax)."""
    _xdotool(env, "windowactivate", "--sync", str(wid))
    time.sleep(0.2)  # let the toolkit see the focus before the keys
    for combo in combos:
        _xdotool(env, "key", "--clearmodifiers", combo)


def type_text(env: dict, wid: int, text: str) -> None:
    _xdotool(env, "windowactivate", "--sync", str(wid))
    time.sleep(0.2)
    _xdotool(env, "type", "--delay", "15", "--clearmodifiers", "--", text)


def save_as(env: dict, wid: int, path: str) -> None:
    """In the save dialog: replace the name field's text with a whole path and accept."""
    press(env, wid, "ctrl+a")
    type_text(env, wid, path)
    time.sleep(0.3)  # the name field's completion settles
    press(env, wid, "Return")
