"""The shell in a Wayland session (weston, GDK_BACKEND=wayland, no X display): the page loads, a
quit goes through the flush, the window-state file keeps its positions, and a second launch
hands over to the running shell with its activation token."""

from __future__ import annotations

import json
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "instance"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "window_state"))

from harness.checks import events_named  # noqa: E402
from harness.refapp import APP_URL  # noqa: E402
from harness.shell import log_line_re  # noqa: E402
from instance_helpers import BusMonitor, launch_again  # noqa: E402
from window_helpers import file_text, record, state_file  # noqa: E402

pytestmark = pytest.mark.needs_shell

FLUSHED = log_line_re("INFO", "moravel_lib::flush", "Quit: the page flushed its drafts")


def quit_and_wait(shell, app) -> None:
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
    shell.wait_for_log(FLUSHED, 1)
    assert len(events_named(app, "moravel:quit")) == 1, app.describe()


def test_page_loads_and_a_quit_flushes(start_wayland_shell, app, wayland_env):
    assert "DISPLAY" not in wayland_env and wayland_env["GDK_BACKEND"] == "wayland"
    shell = start_wayland_shell()
    assert shell.home_load["href"] == APP_URL
    quit_and_wait(shell, app)
    # Nothing on the way fell back to X.
    assert "cannot open the X display" not in shell.log_text() + shell.stderr_text(), shell.describe()


@pytest.mark.parametrize("saved", [
    record(width=900, height=650, x=321, y=123, prev_x=11, prev_y=22),
    record(width=1000, height=700, x=-40, y=2000, prev_x=150, prev_y=90, maximized=True),
], ids=["normal", "maximized"])
def test_window_state_keeps_the_size_and_leaves_the_positions(start_wayland_shell, app, user_env, saved):
    path = state_file(user_env)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(file_text({"main": saved}))
    shell = start_wayland_shell()
    quit_and_wait(shell, app)
    after = json.loads(path.read_text())["main"]
    print(f"before {saved}\nafter  {after}")
    # The size and the flags went through the window and came back; the positions were neither
    # applied nor replaced.
    assert after == saved
    assert path.read_text() == file_text({"main": after})


def test_a_first_run_records_the_size_and_no_position(start_wayland_shell, app, user_env):
    shell = start_wayland_shell()
    quit_and_wait(shell, app)
    after = json.loads(state_file(user_env).read_text())["main"]
    print(after)
    assert after["width"] > 0 and after["height"] > 0
    assert (after["x"], after["y"], after["prev_x"], after["prev_y"]) == (0, 0, 0, 0)
    assert after["maximized"] is False and after["fullscreen"] is False


def test_a_second_launch_hands_over_with_its_activation_token(start_wayland_shell, app, wayland_env, desktop):
    shell = start_wayland_shell()
    monitor = BusMonitor(desktop.bus_address)
    try:
        env = dict(wayland_env, XDG_ACTIVATION_TOKEN="token-from-the-launcher")
        later = launch_again(env, ["--some-arg"])
        assert later.status == 0, later
        calls = monitor.wait_calls(1)
    finally:
        monitor.close()
    argv = calls[0]["body"][0]
    assert argv[1:] == ["--some-arg", "XDG_ACTIVATION_TOKEN=token-from-the-launcher"], calls
    assert shell.alive(), shell.describe()
    # The running shell took the call and stayed on its page.
    assert app.ping()["href"] == APP_URL
    quit_and_wait(shell, app)
