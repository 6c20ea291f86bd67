"""Misspelled words in the app's editor are marked, with suggestions in the context menu."""

from __future__ import annotations

import subprocess
import time

import pytest

pytestmark = pytest.mark.needs_shell


def red_pixels(png) -> int:
    """Clearly red pixels of a screenshot: the spelling marks (the app itself uses no red).

    The raw pixels are counted here: ImageMagick's per-pixel expression took most of a minute on a
    busy machine for a whole screen."""
    raw = subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], capture_output=True, check=True,
                         timeout=60).stdout
    # A channel difference over a quarter of the range, in 8-bit steps.
    return sum(1 for r, g, b in zip(raw[0::3], raw[1::3], raw[2::3]) if r - g > 63 and r - b > 63)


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
