"""Ctrl+Alt+Shift+O from anywhere on the desktop brings the shell's window forward with the focus
and asks the page to open its capture view, once per press."""

from __future__ import annotations

import time

import pytest

from harness.checks import events_named
from harness.shell import log_line_re
from menu_driver import X11, choose, wait_active, xdotool

pytestmark = pytest.mark.needs_shell

CAPTURE = "moravel:capture"
REFUSED_WARNING = log_line_re(
    "WARN", "moravel_lib::capture",
    "could not register the capture shortcut CmdOrCtrl+Alt+Shift+O: Ctrl+Alt+Shift+O is already grabbed by "
    "another X client (BadAccess")[:-1]  # the X server's own wording of the error follows


def captures(app) -> int:
    return len(events_named(app, CAPTURE))


def wait_captures(app, expected: int, settle: float = 1.5) -> None:
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == CAPTURE and captures(app) >= expected, 10,
                 f"{expected} capture event(s)")
    time.sleep(settle)
    assert captures(app) == expected, app.describe()


def assert_in_front(shell) -> None:
    wait_active(shell.env, shell.window)
    with X11(shell.env) as x:
        assert not x.wm_state_iconic(shell.window)
        assert "_NET_WM_STATE_HIDDEN" not in x.net_wm_state(shell.window)


def test_shortcut_from_another_application_brings_the_window_forward(shell, app, other_app):
    other_app.focus()
    xdotool(shell.env, "keydown", "ctrl+alt+shift+o")
    wait_captures(app, 1)
    assert_in_front(shell)
    # Letting go of the keys is not another capture.
    xdotool(shell.env, "keyup", "ctrl+alt+shift+o")
    time.sleep(1.5)
    assert captures(app) == 1, app.describe()
    assert shell.log_matches(r"could not register the capture shortcut") == [], shell.describe()


def test_shortcut_restores_a_minimised_window(shell, app, other_app):
    xdotool(shell.env, "windowminimize", "--sync", str(shell.window))
    with X11(shell.env) as x:
        assert x.wm_state_iconic(shell.window)
    other_app.focus()
    xdotool(shell.env, "key", "--clearmodifiers", "ctrl+alt+shift+o")
    wait_captures(app, 1)
    assert_in_front(shell)


def test_each_press_captures_once_whatever_the_lock_keys(shell, app, other_app):
    other_app.focus()
    for count, locks in enumerate([[], ["Caps_Lock"], ["Num_Lock"], ["Caps_Lock", "Num_Lock"]], start=1):
        for lock in locks:
            xdotool(shell.env, "key", lock)
        xdotool(shell.env, "key", "ctrl+alt+shift+o")
        wait_captures(app, count, settle=0.5)
        for lock in locks:
            xdotool(shell.env, "key", lock)
        other_app.focus()


def test_combination_held_elsewhere_leaves_capture_in_the_menu(key_grabber, shell, app, other_app):
    line = shell.wait_for_log(REFUSED_WARNING)
    print(line.group(0))
    # The combination stays with the client that holds it.
    other_app.focus()
    xdotool(shell.env, "key", "ctrl+alt+shift+o")
    assert key_grabber.presses() == 1
    assert captures(app) == 0
    # The menu command still captures.
    choose(shell.env, shell.window, "capture")
    wait_captures(app, 1)
    assert_in_front(shell)
