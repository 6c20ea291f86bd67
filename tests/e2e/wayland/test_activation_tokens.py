"""Activation tokens that other processes hand the shell: a later launch's, and the desktop
portal's with an activation of the shortcut. libwayland ends the display connection over a
string of about 4 KB in a request ("Error 7 (Argument list too long) dispatching to Wayland
display"), and any process of the user can send one. On kwin, which takes activation tokens
(weston does not, so the token would never reach the display there), the shell drops such a
token with a warning, still brings its window forward and captures, and quits through the flush."""

from __future__ import annotations

import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "instance"))

from harness.checks import events_named  # noqa: E402
from harness.refapp import APP_URL  # noqa: E402
from harness.shell import log_line_re  # noqa: E402
from instance_helpers import launch_again  # noqa: E402
from kde_stack import KdeStack  # noqa: E402

pytestmark = pytest.mark.needs_shell

FLUSHED = log_line_re("INFO", "moravel_lib::flush", "Quit: the page flushed its drafts")
DROPPED = log_line_re("WARN", "moravel_lib::capture", "dropped an activation token: it has 5000 bytes, more than 512")
LONG_TOKEN = "t" * 5000


@pytest.fixture(scope="module")
def kwin(desktop, tmp_path_factory):
    """kwin alone: the tests bring the fake portal where they need one."""
    stack = KdeStack(tmp_path_factory.mktemp("kwin"), with_portals=False).start(desktop.base_env())
    yield stack
    stack.stop()


def quit_through_the_flush(shell, app) -> None:
    assert shell.alive(), shell.describe()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
    shell.wait_for_log(FLUSHED, 1)
    assert len(events_named(app, "moravel:quit")) == 1, app.describe()


def test_a_second_launch_handing_over_a_long_token_leaves_the_shell_running(kwin, start_wayland_shell_on, app,
                                                                            user_env):
    shell = start_wayland_shell_on(kwin)
    later = launch_again(dict(kwin.client_env(user_env.env), XDG_ACTIVATION_TOKEN=LONG_TOKEN))
    assert later.status == 0, later
    shell.wait_for_log(DROPPED, 10)
    # The window was brought forward without the token; the page still answers.
    assert app.ping()["href"] == APP_URL
    quit_through_the_flush(shell, app)


def test_an_activation_with_a_long_token_still_captures_once(kwin, fake_portal, start_wayland_shell_on, app):
    portal = fake_portal("create")
    shell = start_wayland_shell_on(kwin)
    # Activated after the portal's last answer, so the shell has the session when it arrives.
    portal.wait_response(portal.wait_call("ListShortcuts", timeout=15))
    portal.activate(LONG_TOKEN)
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == "moravel:capture", 10, "a capture event")
    shell.wait_for_log(DROPPED, 10)
    time.sleep(1.5)  # a second capture, if any, would come within this time
    assert len(events_named(app, "moravel:capture")) == 1, app.describe()
    quit_through_the_flush(shell, app)
