"""The window's size, place and state survive a quit: written at the exit, applied at the next start."""

from __future__ import annotations

import json
import signal
import time

import pytest

from harness.deadline import wait_until
from window_helpers import KEYS, file_text, record, state_file

pytestmark = pytest.mark.needs_shell

DEFAULT_SIZE = (1280, 832)
SCREEN = (1600, 1200)


def quit_and_read(shell) -> tuple[str, dict]:
    shell.close_via_wm()
    assert shell.wait_exit(20) == 0
    text = state_file(shell.user).read_text()
    return text, json.loads(text)


def settle(check, what: str):
    return wait_until(check, 10, what)


def test_the_first_run_writes_the_inner_size_and_the_frame_position(runs, user_env, xwin):
    assert not state_file(user_env).exists()
    shell = runs()
    wid = shell.current_window()
    size = xwin.inner_size(wid)
    frame = xwin.frame_position(wid)
    assert size == DEFAULT_SIZE

    text, saved = quit_and_read(shell)

    assert list(saved) == ["main"] and list(saved["main"]) == KEYS
    main = saved["main"]
    assert (main["width"], main["height"]) == size
    assert (main["x"], main["y"]) == frame
    assert (main["maximized"], main["visible"], main["decorated"], main["fullscreen"]) == (False, True, True, False)
    assert text == file_text(saved) and len(text.split("\n")) == 14 and not text.endswith("\n")


@pytest.mark.parametrize("extra", [{}, {"extra": {"from": "a later version"}}], ids=["plain", "unknown-key"])
def test_the_next_run_opens_at_the_saved_size_and_position(runs, user_env, xwin, extra):
    saved = record(width=900, height=650, x=120, y=90, prev_x=7, prev_y=8, **extra)
    state_file(user_env).parent.mkdir(parents=True)
    state_file(user_env).write_text(file_text({"main": saved}))

    shell = runs()
    wid = shell.current_window()
    settle(lambda: xwin.inner_size(wid) == (900, 650) and xwin.frame_position(wid) == (120, 90),
           "the saved geometry")

    text, _ = quit_and_read(shell)
    # Placing the window where it was is no move: the record comes back as it was read.
    assert text == file_text({"main": record(width=900, height=650, x=120, y=90, prev_x=7, prev_y=8)})


def test_sizes_and_positions_are_physical_pixels_on_a_scaled_desktop(desktop, app, user_env, tmp_path, xwin):
    from window_helpers import run_shell
    user_env.env["GDK_SCALE"] = "2"
    # At scale 2 the toolkit addresses every second device pixel: odd values land one pixel
    # lower, which an unscaled run would not do. 700 x 500 logical pixels clear the minimum size.
    state_file(user_env).parent.mkdir(parents=True)
    state_file(user_env).write_text(file_text({"main": record(width=1401, height=1001, x=121, y=91)}))
    shell = run_shell(user_env, app, tmp_path / "scaled")
    try:
        wid = shell.current_window()
        settle(lambda: xwin.inner_size(wid) == (1400, 1000) and xwin.frame_position(wid) == (120, 90),
               "the saved geometry in device pixels")
        _, written = quit_and_read(shell)
        assert written["main"] == record(width=1400, height=1000, x=120, y=90)
    finally:
        shell.kill()


def test_moves_and_resizes_are_remembered(runs, user_env, xwin):
    state_file(user_env).parent.mkdir(parents=True)
    state_file(user_env).write_text(file_text({"main": record(width=900, height=650, x=120, y=90)}))
    shell = runs()
    wid = shell.current_window()
    settle(lambda: xwin.frame_position(wid) == (120, 90), "the saved position")

    xwin.move_resize(wid, 300, 200, 1000, 700)
    settle(lambda: xwin.inner_size(wid) == (1000, 700) and xwin.frame_position(wid) != (120, 90),
           "the window to move and grow")
    frame = xwin.frame_position(wid)
    _, saved = quit_and_read(shell)
    assert saved["main"] == record(width=1000, height=700, x=frame[0], y=frame[1], prev_x=120, prev_y=90)

    again = runs()
    wid = again.current_window()
    settle(lambda: xwin.inner_size(wid) == (1000, 700) and xwin.frame_position(wid) == frame,
           "the remembered geometry on the next run")


def test_quitting_while_maximised_keeps_the_normal_geometry_for_the_next_run(runs, user_env, xwin):
    state_file(user_env).parent.mkdir(parents=True)
    state_file(user_env).write_text(file_text({"main": record(width=900, height=650, x=120, y=90)}))
    shell = runs()
    wid = shell.current_window()
    settle(lambda: xwin.frame_position(wid) == (120, 90), "the saved position")

    xwin.set_maximized(wid, True)
    settle(lambda: xwin.maximized(wid) and xwin.inner_size(wid)[0] > 900, "the window to be maximised")
    time.sleep(0.5)  # let the configure events of the maximise arrive before quitting
    maximized_at = xwin.frame_position(wid)
    _, saved = quit_and_read(shell)
    assert saved["main"] == record(width=900, height=650, x=maximized_at[0], y=maximized_at[1],
                                   prev_x=120, prev_y=90, maximized=True)

    # Opening maximised is no move either: quitting again at once keeps the normal geometry.
    again = runs()
    wid = again.current_window()
    settle(lambda: xwin.maximized(wid), "the next run to open maximised")
    _, saved_again = quit_and_read(again)
    assert saved_again["main"] == saved["main"]

    third = runs()
    wid = third.current_window()
    settle(lambda: xwin.maximized(wid), "the third run to open maximised")
    xwin.set_maximized(wid, False)
    settle(lambda: not xwin.maximized(wid) and xwin.inner_size(wid) == (900, 650)
           and xwin.frame_position(wid) == (120, 90), "the normal geometry once un-maximised")


def test_quitting_while_minimised_keeps_the_geometry_from_before(runs, user_env, xwin):
    state_file(user_env).parent.mkdir(parents=True)
    state_file(user_env).write_text(file_text({"main": record(width=900, height=650, x=120, y=90)}))
    shell = runs()
    wid = shell.current_window()
    settle(lambda: xwin.frame_position(wid) == (120, 90), "the saved position")
    xwin.iconify(wid)
    settle(lambda: not xwin.mapped(wid), "the window to be minimised")

    _, saved = quit_and_read(shell)
    assert saved["main"] == record(width=900, height=650, x=120, y=90)


@pytest.mark.parametrize("stored", [
    {k: v for k, v in record(width=700, height=500, x=300, y=300).items() if k != "fullscreen"},
    record(width=0, height=0, x=0, y=0),
    {**record(width=700, height=500, x=300, y=300), "width": -700},
], ids=["missing-key", "empty-record", "out-of-range"])
def test_a_record_that_cannot_be_used_is_replaced_by_the_window_as_it_opens(runs, user_env, xwin, stored):
    state_file(user_env).parent.mkdir(parents=True)
    state_file(user_env).write_text(file_text({"main": stored}))
    shell = runs()
    wid = shell.current_window()
    assert xwin.inner_size(wid) == DEFAULT_SIZE

    text, saved = quit_and_read(shell)
    assert list(saved["main"]) == KEYS
    assert (saved["main"]["width"], saved["main"]["height"]) == DEFAULT_SIZE
    assert len(text.split("\n")) == 14


def test_a_position_on_no_monitor_is_not_applied_but_the_size_is(runs, user_env, xwin):
    state_file(user_env).parent.mkdir(parents=True)
    state_file(user_env).write_text(file_text({"main": record(width=900, height=650, x=5000, y=5000)}))
    shell = runs()
    wid = shell.current_window()
    settle(lambda: xwin.inner_size(wid) == (900, 650), "the saved size")
    x, y = xwin.frame_position(wid)
    assert 0 <= x < SCREEN[0] - 900 and 0 <= y < SCREEN[1] - 650, (x, y)


def test_a_killed_shell_leaves_the_previous_file_as_it_was(runs, user_env):
    text = file_text({"main": record(width=900, height=650, x=120, y=90)})
    state_file(user_env).parent.mkdir(parents=True)
    state_file(user_env).write_text(text)
    shell = runs()
    shell.proc.send_signal(signal.SIGKILL)
    shell.proc.wait(10)
    assert state_file(user_env).read_text() == text
    assert [p.name for p in state_file(user_env).parent.iterdir()] == [".window-state.json"]
