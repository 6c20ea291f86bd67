"""The capture shortcut in a Wayland session goes through the desktop portal's GlobalShortcuts
interface, here a fake portal on the test bus."""

from __future__ import annotations

import re
import time

import pytest

from harness.checks import events_named
from harness.shell import log_line_re

pytestmark = pytest.mark.needs_shell

CAPTURE = "moravel:capture"
WARNING = "could not register the capture shortcut CmdOrCtrl+Alt+Shift+O: "


def warning_re(text: str) -> str:
    return log_line_re("WARN", "moravel_lib::capture", WARNING + text)


def test_an_activation_captures_once_and_the_session_closes_at_exit(fake_portal, start_wayland_shell, app):
    portal = fake_portal("bind")
    shell = start_wayland_shell()
    bind = portal.wait_call("BindShortcuts")
    session = portal.calls("CreateSession")[-1]
    assert bind["shortcuts"] == [{"id": "capture", "description": "Capture a thought",
                                  "preferred_trigger": "CTRL+ALT+SHIFT+o"}], bind
    assert bind["session"].endswith("/" + session["options"]["session_handle_token"]), (bind, session)

    time.sleep(0.5)  # the binding's Response reaches the shell
    portal.activate("token-from-the-desktop")
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == CAPTURE, 10, "a capture event")
    time.sleep(1.5)
    # The activations for another session and another shortcut, and the release, did nothing.
    assert len(events_named(app, CAPTURE)) == 1, app.describe()
    assert shell.log_matches(re.escape(WARNING)) == [], shell.describe()

    assert portal.calls("Close") == []
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
    assert [c["session"] for c in portal.calls("Close")] == [bind["session"]]


@pytest.mark.parametrize("mode, text", [
    ("refuse", "the desktop portal refused to create a shortcut session: the interaction was ended"),
    ("decline", "the desktop did not bind the shortcut (the user declined it)"),
])
def test_a_refusal_is_logged_and_the_shell_runs_on(fake_portal, start_wayland_shell, app, mode, text):
    portal = fake_portal(mode)
    shell = start_wayland_shell()
    shell.wait_for_log(warning_re(text), 10)
    assert len(shell.log_matches(re.escape(WARNING))) == 1, shell.describe()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
    # A declined binding still leaves a session to close; a refused one has none.
    assert len(portal.calls("Close")) == (1 if mode == "decline" else 0)


def test_without_a_portal_the_warning_names_it(start_wayland_shell, app):
    shell = start_wayland_shell()
    shell.wait_for_log(warning_re("The name org.freedesktop.portal.Desktop was not provided by any .service files"),
                       10)
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
