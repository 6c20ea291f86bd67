"""Access keys: with a menu open, the underlined letter of an item chooses it, as the arrows and
Return do."""

from __future__ import annotations

import time

import pytest

from menu_driver import Clipboard, activate, wait_for_window_titled, wait_window_gone, xdotool
from test_menu_standard_items import ABOUT_TITLE, click_into_editor, copy_by_keys

pytestmark = pytest.mark.needs_shell


def open_menu_and_type(env: dict, wid: int, *keys: str) -> None:
    """F10 opens the first menu; the arrows move along the bar; the last key is the letter."""
    activate(env, wid)
    xdotool(env, "key", "--clearmodifiers", "F10")
    time.sleep(0.3)  # the submenu pops up on the next frame
    for key in keys:
        xdotool(env, "key", key)
        time.sleep(0.2)


def test_a_chooses_about_in_the_help_menu(shell):
    sh = shell
    open_menu_and_type(sh.env, sh.window, "Left", "a")  # Left from File wraps round to Help
    about = wait_for_window_titled(sh.env, sh.pid, ABOUT_TITLE, details=sh.describe)
    xdotool(sh.env, "key", "Escape")
    wait_window_gone(sh.env, sh.pid, about)
    assert sh.alive()


def test_a_chooses_select_all_in_the_edit_menu(shell, app):
    sh = shell
    clipboard = Clipboard(sh.env)
    try:
        click_into_editor(sh)
        everything = copy_by_keys(sh, clipboard)
        assert everything not in (None, "sentinel"), "Ctrl+A, Ctrl+C did not reach the page"
        # A click puts the caret back in the text: nothing is selected, so Copy copies nothing.
        click_into_editor(sh)
        clipboard.own("sentinel")
        xdotool(sh.env, "key", "--clearmodifiers", "ctrl+c")
        time.sleep(0.5)
        assert clipboard.read() == "sentinel", "text was still selected after the click"

        open_menu_and_type(sh.env, sh.window, "Right", "a")  # Edit, then Select All's letter
        time.sleep(0.3)
        xdotool(sh.env, "key", "--clearmodifiers", "ctrl+c")
        time.sleep(0.5)
        assert clipboard.read() == everything
    finally:
        clipboard.release()
    assert app.observations("event") == []
