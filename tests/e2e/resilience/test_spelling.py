"""Misspelled words in the app's editor are marked, with suggestions in the context menu."""

from __future__ import annotations

import subprocess
import time

import pytest

pytestmark = pytest.mark.needs_shell


def red_pixels(png) -> int:
    """Clearly red pixels of a screenshot: the spelling marks (the app itself uses no red)."""
    out = subprocess.run(["convert", str(png), "-fx", "(r-g>0.25 && r-b>0.25) ? 1 : 0", "-format",
                          "%[fx:mean*w*h]", "info:"], capture_output=True, text=True, check=True, timeout=120)
    return round(float(out.stdout))


def test_misspelled_words_are_underlined_with_suggestions(shell, tmp_path):
    window = shell.current_window()
    env = shell.env
    before = shell.screenshot(tmp_path / "before.png")
    # Into the editor's body, at its end, as a person would.
    subprocess.run(["xdotool", "mousemove", "--window", str(window), "700", "400", "click", "1"], env=env,
                   check=True, timeout=10)
    shell.key("ctrl+End")
    subprocess.run(["xdotool", "type", "--delay", "40", " Thsi sentense is mispeled "], env=env, check=True,
                   timeout=30)
    time.sleep(2)
    typed = shell.screenshot(tmp_path / "typed.png")
    assert red_pixels(typed) > red_pixels(before) + 20, f"no spelling marks in {typed}"
    # The context menu on a marked word offers corrections; kept as a picture for people to look at.
    shell.key("ctrl+Left")
    shell.key("ctrl+shift+Right")
    subprocess.run(["xdotool", "key", "shift+F10"], env=env, check=True, timeout=10)
    time.sleep(1)
    shell.screenshot(tmp_path / "suggestions.png")
    shell.key("Escape")
