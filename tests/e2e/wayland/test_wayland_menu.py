"""The menu in a Wayland session, driven with real keys: weston on its X11 backend draws into the
test desktop's X display, so keys typed into its window reach the shell as Wayland keyboard
input. Where the desktop gives no shortcut, the File menu still captures."""

from __future__ import annotations

import re
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "menu"))

from harness.checks import events_named  # noqa: E402
from harness.deadline import WaitTimeout  # noqa: E402
from menu_driver import type_menu_keys, xdotool  # noqa: E402

pytestmark = pytest.mark.needs_shell

WARNING = "could not register the capture shortcut CmdOrCtrl+Alt+Shift+O: "
CAPTURE = "moravel:capture"


def choose_on_compositor(env: dict, compositor, item: str) -> None:
    """Chooses a menu item with the keyboard, typed into the compositor's window."""
    window = str(compositor.x_window(env))
    xdotool(env, "windowactivate", "--sync", window)
    # The pointer moves first, so that the compositor looks for the surface under it even when an
    # earlier test left it on the spot; the click gives that surface the keyboard focus.
    xdotool(env, "mousemove", "--window", window, "300", "300")
    xdotool(env, "mousemove", "--window", window, "400", "400", "click", "1")
    time.sleep(0.3)
    type_menu_keys(env, item)


@pytest.mark.parametrize("portal_mode", ["refuse", "decline", None], ids=["refused", "declined", "no-portal"])
def test_without_a_shortcut_the_menu_still_captures(fake_portal, input_compositor, start_wayland_shell_on, app,
                                                    desktop, portal_mode):
    if portal_mode:
        fake_portal(portal_mode)
    shell = start_wayland_shell_on(input_compositor)
    shell.wait_for_log(re.escape("[WARN][moravel_lib::capture] " + WARNING), 10)
    env = desktop.base_env()
    # weston now and then ends a menu's popup grab as soon as it starts (popup_done right after
    # the grab request, seen in the protocol log), so the submenu closes before Down and Return
    # reach it; the user would press F10 again, and so does the test.
    for attempt in range(1, 4):
        choose_on_compositor(env, input_compositor, "capture")
        try:
            app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == CAPTURE, 3, "a capture event")
            break
        except WaitTimeout:
            print(f"attempt {attempt}: no capture; the submenu did not stay open")
            xdotool(env, "key", "Escape")
    time.sleep(0.5)
    assert len(events_named(app, CAPTURE)) == 1, app.describe()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
