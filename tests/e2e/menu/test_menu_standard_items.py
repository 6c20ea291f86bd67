"""The standard items: the About box, and the editing items, which act in the web view when
chosen from the menu while their keys still reach the page."""

from __future__ import annotations

import time

import pytest

from menu_driver import X11, Clipboard, choose, press, wait_for_window_titled, wait_window_gone, xdotool

pytestmark = pytest.mark.needs_shell

ABOUT_TITLE = "About Moravel"


def read_focus_chain(env: dict, clipboard: Clipboard, steps: int) -> list[str]:
    """Tab through a dialog, copying each selectable text that takes the focus."""
    texts = []
    for _ in range(steps):
        xdotool(env, "key", "Tab")
        time.sleep(0.2)
        clipboard.own("\u2205")
        xdotool(env, "key", "ctrl+c")
        time.sleep(0.2)
        texts.append(clipboard.read())
    clipboard.release()
    return texts


def test_about_box_shows_name_version_copyright_and_website(shell, app, tmp_path):
    sh = shell
    choose(sh.env, sh.window, "about")
    about = wait_for_window_titled(sh.env, sh.pid, ABOUT_TITLE)
    time.sleep(0.5)
    shot = sh.screenshot(tmp_path / "about.png")
    print(f"screenshot: {shot}")
    with X11(sh.env) as x:
        assert x.transient_for(about) == sh.window
        assert "_NET_WM_STATE_MODAL" in x.net_wm_state(about)
        hints = x.size_hints(about)
        assert (hints.min_width, hints.min_height) == (hints.max_width, hints.max_height), "the box is resizable"
        assert x.active_window() == about
    texts = read_focus_chain(sh.env, Clipboard(sh.env), 4)
    assert texts == ["Moravel", "0.1.0", "https://moravel.test", "Copyright \u00a9 2026 Moravel Labs"]
    # Modal: the main window's accelerators do not reach past it.
    before = app.last_seq()
    xdotool(sh.env, "key", "ctrl+r")
    time.sleep(1)
    assert app.observations("event") == [] and app.last_seq() == before
    xdotool(sh.env, "key", "Escape")
    wait_window_gone(sh.env, sh.pid, about)
    assert sh.alive()


def click_into_editor(sh) -> None:
    """Put the caret in the draft's text: the large editor area right of the sidebar."""
    x, y, w, h = sh.window_geometry()
    xdotool(sh.env, "mousemove", str(x + int(w * 0.6)), str(y + int(h * 0.5)), "click", "1")
    time.sleep(0.3)


def copy_by_keys(sh, clipboard: Clipboard) -> str | None:
    """Ctrl+A, Ctrl+C typed at the page; what the clipboard holds afterwards."""
    clipboard.own("sentinel")
    press(sh.env, sh.window, "ctrl+a")
    press(sh.env, sh.window, "ctrl+c")
    time.sleep(0.5)
    return clipboard.read()


def test_editing_items_act_in_the_page_and_their_keys_still_reach_it(shell, app):
    sh = shell
    start_seq = app.last_seq()
    clipboard = Clipboard(sh.env)
    try:
        click_into_editor(sh)
        original = copy_by_keys(sh, clipboard)
        assert original not in (None, "sentinel"), "Ctrl+A, Ctrl+C did not reach the page"
        assert "capture a thought" in original

        # Select All and Copy from the menu (Down, Down from the top of Edit skips the greyed Undo
        # and Redo and lands on Copy).
        clipboard.own("sentinel")
        choose(sh.env, sh.window, "select-all")
        choose(sh.env, sh.window, "copy")
        time.sleep(0.5)
        assert clipboard.read() == original

        # Paste from the menu replaces the selected text.
        clipboard.own("pasted from the menu")
        choose(sh.env, sh.window, "select-all")
        choose(sh.env, sh.window, "paste")
        time.sleep(0.5)
        assert copy_by_keys(sh, clipboard) == "pasted from the menu"

        # Cut from the menu takes the text out of the editor and into the clipboard.
        choose(sh.env, sh.window, "select-all")
        clipboard.own("sentinel")
        choose(sh.env, sh.window, "cut")
        time.sleep(0.5)
        assert clipboard.read() == "pasted from the menu"
        assert copy_by_keys(sh, clipboard) == "sentinel", "the editor still holds text after Cut"
    finally:
        clipboard.release()
    # None of this was a shell command.
    assert app.observations("event") == []
    assert [o for o in app.observations("load") if o["seq"] > start_seq] == [], "the page was reloaded"
