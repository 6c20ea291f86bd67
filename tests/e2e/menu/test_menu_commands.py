"""The shell's own menu commands: quit and reload through the flush handshake, capture, the
website, and their keyboard accelerators."""

from __future__ import annotations

import time

import pytest

from harness.checks import events_named
from harness.refapp import APP_URL
from harness.shell import log_line_re
from menu_driver import X11, choose, press, wait_active, xdotool

pytestmark = pytest.mark.needs_shell

FLUSHED_QUIT = log_line_re("INFO", "moravel_lib::flush", "Quit: the page flushed its drafts")
RELOAD_IGNORED = log_line_re("INFO", "moravel_lib::flush", "Reload ignored: a flush is already pending")
RELOAD_SUPERSEDED = log_line_re("INFO", "moravel_lib::flush", "Reload superseded by a quit")


def count_stays(app, name: str, expected: int, settle: float = 1.5) -> None:
    """The page got exactly `expected` events of that name, and no more arrive meanwhile."""
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == name, 10, f"a {name} event")
    time.sleep(settle)
    got = events_named(app, name)
    assert len(got) == expected, f"the page received {len(got)} {name} events\n{app.describe()}"


@pytest.mark.parametrize("how", ["ctrl+q", "menu"], ids=["accelerator", "file-menu"])
def test_quit_flushes_once_then_exits(shell, app, how):
    env = shell.env
    app.configure(ack_delay_ms=1200)
    if how == "menu":
        choose(env, shell.window, "quit")
    else:
        press(env, shell.window, "ctrl+q")
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == "moravel:quit", 10, "the quit event")
    # Asking again while the page saves changes nothing: no second event, no second wait.
    if how == "menu":
        choose(env, shell.window, "quit")
    else:
        press(env, shell.window, "ctrl+q")
    status = shell.wait_exit(15)
    assert status == 0, shell.describe()
    assert len(events_named(app, "moravel:quit")) == 1, app.describe()
    assert len(app.observations("ack")) == 1
    assert len(shell.log_matches(FLUSHED_QUIT)) == 1, shell.describe()


def test_reload_accelerator_flushes_then_reloads_and_ignores_a_second_one(shell, app):
    sh = shell
    app.configure(ack_delay_ms=1500)
    before = app.last_seq()
    press(sh.env, sh.window, "ctrl+r")
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == "moravel:reload", 10, "the reload event")
    press(sh.env, sh.window, "ctrl+r")
    sh.wait_for_log(RELOAD_IGNORED)
    # The page flushed, the shell reloaded it: a new page instance at the same address.
    load = app.wait_for_load(15, href=APP_URL, after_seq=before)
    assert load["page"] != sh.home_load["page"]
    assert len(events_named(app, "moravel:reload")) == 1, app.describe()
    assert len(sh.log_matches(RELOAD_IGNORED)) == 1
    assert events_named(app, "moravel:quit") == []


def test_reload_from_the_view_menu(shell, app):
    sh = shell
    before = app.last_seq()
    choose(sh.env, sh.window, "reload")
    app.wait_for_load(15, href=APP_URL, after_seq=before)
    assert len(events_named(app, "moravel:reload")) == 1, app.describe()


def test_quit_during_a_reload_flush_supersedes_it(shell, app):
    app.configure(ack_delay_ms=2000)
    press(shell.env, shell.window, "ctrl+r")
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == "moravel:reload", 10, "the reload event")
    press(shell.env, shell.window, "ctrl+q")
    assert shell.wait_exit(15) == 0, shell.describe()
    assert len(shell.log_matches(RELOAD_SUPERSEDED)) == 1, shell.describe()
    assert len(events_named(app, "moravel:quit")) == 1, app.describe()


def test_capture_from_the_file_menu(shell, app):
    sh = shell
    choose(sh.env, sh.window, "capture")
    count_stays(app, "moravel:capture", 1)
    wait_active(sh.env, sh.window)
    assert events_named(app, "moravel:quit") == [] and events_named(app, "moravel:reload") == []


def test_website_goes_to_the_default_handler(shell, app):
    sh = shell
    choose(sh.env, sh.window, "website")
    sh.user.wait_opened(lambda url: url.startswith("https://moravel.test"), 10, "the product website")
    assert sh.user.opened_urls() == ["https://moravel.test"]
    assert sh.log_matches(r"could not open the website") == []


def test_website_without_a_default_handler_is_logged(shell, app):
    # Take the recorder away: nothing handles https any more.
    for path in (shell.user.config / "mimeapps.list", shell.user.data / "applications" / "mimeapps.list"):
        path.write_text("[Default Applications]\n")
    (shell.user.data / "applications" / "moravel-e2e-url-recorder.desktop").unlink()
    start = shell.log_size()
    choose(shell.env, shell.window, "website")
    line = shell.wait_for_log(r"^\S+\[ERROR\]\[moravel_lib::menu\] could not open the website: .+$", start=start)
    print(line.group(0))
    time.sleep(1)
    assert shell.user.opened_urls() == []
    assert shell.alive()


@pytest.mark.parametrize("item", ["window-first", "window-last"])
def test_window_items_are_greyed_out(shell, app, item):
    sh = shell
    choose(sh.env, sh.window, item)
    time.sleep(1.5)
    with X11(sh.env) as x:
        state = x.net_wm_state(sh.window)
        assert not x.wm_state_iconic(sh.window), "Minimize acted"
    assert not {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN"} & state, state
    assert sh.alive() and sh.find_windows() == [sh.window], "Close Window acted"
    assert events_named(app, "moravel:quit") == [], "Close Window led to a quit"
    # Nothing in that submenu can be chosen, so it is still open; Escape closes the menu bar
    # and the window takes its keys again.
    xdotool(sh.env, "key", "Escape")
    time.sleep(0.3)
    before = app.last_seq()
    press(sh.env, sh.window, "ctrl+r")
    app.wait_for_load(15, href=APP_URL, after_seq=before)
