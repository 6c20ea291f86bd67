"""The capture shortcut in a Wayland session goes through the desktop portal's GlobalShortcuts
interface, here a fake portal on the test bus that stands for the desktops the test desktop does
not have: one that confirms a binding once and keeps it, one that binds at CreateSession, one that
refuses, one with a host application registry, and none at all. test_kde_shortcut.py has the
desktop's own portal."""

from __future__ import annotations

import re
import subprocess
import time

import pytest

from harness.checks import events_named
from harness.deadline import wait_until
from harness.shell import APP_ID, log_line_re

pytestmark = pytest.mark.needs_shell

CAPTURE = "moravel:capture"
WARNING = "could not register the capture shortcut CmdOrCtrl+Alt+Shift+O: "
SHORTCUT = {"id": "capture", "description": "Capture a thought", "preferred_trigger": "CTRL+ALT+SHIFT+o"}
SETTLE = 1.5  # a second capture, if any, would come within this time after the first
PORTAL_PATH = "/org/freedesktop/portal/desktop"


def warning_re(text: str) -> str:
    return log_line_re("WARN", "moravel_lib::capture", WARNING + text)


def calls_of(portal, name: str, sender: str) -> list[dict]:
    return [c for c in portal.calls(name) if c["sender"] == sender]


def wait_settled(portal, binds: bool, earlier_sessions: int = 0) -> str:
    """Waits until the portal has answered the last request of the shell that creates the session
    after the `earlier_sessions` first ones: its listing, or its binding where it asks for one.
    Returns that shell's bus name."""
    sender = wait_until(lambda: (portal.calls("CreateSession")[earlier_sessions:] or [None])[0], 15,
                        "a CreateSession call")["sender"]
    listing = wait_until(lambda: (calls_of(portal, "ListShortcuts", sender) or [None])[-1], 15,
                         "a ListShortcuts call")
    portal.wait_response(listing)
    if binds:
        bind = wait_until(lambda: (calls_of(portal, "BindShortcuts", sender) or [None])[-1], 15,
                          "a BindShortcuts call")
        portal.wait_response(bind)
    return sender


def captures_once(portal, app, token: str = "token-from-the-desktop") -> None:
    """An activation through the portal gives exactly one capture. Sent after the portal's last
    Response, so the shell reads it after everything the portal told it before."""
    portal.activate(token)
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == CAPTURE, 10, "a capture event")
    time.sleep(SETTLE)
    # The activations for another session and another shortcut, and the release, did nothing.
    assert len(events_named(app, CAPTURE)) == 1, app.describe()


def test_a_desktop_that_confirms_is_asked_once_and_keeps_the_binding(fake_portal, start_wayland_shell, app):
    portal = fake_portal("bind")
    shell = start_wayland_shell()
    first = wait_settled(portal, binds=True)
    [create] = calls_of(portal, "CreateSession", first)
    # The shortcut goes with the session, and the session is named after it.
    assert create["shortcuts"] == [SHORTCUT], create
    assert create["options"]["session_handle_token"] == "moravel_capture", create
    [listing] = calls_of(portal, "ListShortcuts", first)
    assert listing["session"].endswith("/moravel_capture"), listing
    [bind] = portal.calls("BindShortcuts")
    assert bind["shortcuts"] == [SHORTCUT] and bind["session"] == listing["session"], bind

    captures_once(portal, app)
    assert shell.log_matches(re.escape(WARNING)) == [], shell.describe()
    assert portal.calls("Close") == []
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
    assert [c["session"] for c in portal.calls("Close")] == [bind["session"]]

    # The next start finds the binding the desktop kept under the same token: nobody is asked.
    app.reset()
    again = start_wayland_shell()
    second = wait_settled(portal, binds=False, earlier_sessions=1)
    assert second != first
    assert calls_of(portal, "CreateSession", second)[0]["options"]["session_handle_token"] == "moravel_capture"
    captures_once(portal, app)
    assert len(portal.calls("BindShortcuts")) == 1, portal.calls("BindShortcuts")
    assert again.log_matches(re.escape(WARNING)) == [], again.describe()
    again.quit()
    assert again.wait_exit(15) == 0, again.describe()


def test_a_desktop_that_binds_at_creation_is_never_asked_to_bind(fake_portal, start_wayland_shell, app):
    portal = fake_portal("create")
    shell = start_wayland_shell()
    wait_settled(portal, binds=False)
    # The activation reaches the shell after the listing's answer, so a binding it asked for
    # would be on record by now.
    captures_once(portal, app)
    assert portal.calls("BindShortcuts") == [], portal.calls()
    assert shell.log_matches(re.escape(WARNING)) == [], shell.describe()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()


@pytest.mark.parametrize("mode, text", [
    ("refuse", "the desktop portal refused to create a shortcut session: the interaction was ended"),
    ("decline", "the desktop answered without binding the shortcut"),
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


def test_the_application_id_is_registered_first_where_the_portal_keeps_a_registry(fake_portal,
                                                                                   start_wayland_shell, app):
    portal = fake_portal("bind,registry")
    shell = start_wayland_shell()
    wait_settled(portal, binds=True)
    [register] = portal.calls("Register")
    assert register["app_id"] == APP_ID and register["first"], register
    # On the connection that then creates the session, before it.
    create = portal.calls("CreateSession")[-1]
    assert create["sender"] == register["sender"]
    calls = [c["call"] for c in portal.calls() if c.get("sender") == register["sender"]]
    assert calls.index("Register") < calls.index("CreateSession"), calls
    assert shell.log_matches(re.escape("could not register")) == [], shell.describe()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()


def test_without_a_registry_the_attempt_is_quiet_and_the_shortcut_binds(fake_portal, start_wayland_shell, app):
    portal = fake_portal("bind")
    shell = start_wayland_shell()
    wait_settled(portal, binds=True)
    assert [(c["app_id"], c["offered"]) for c in portal.calls("Register")] == [(APP_ID, False)]
    captures_once(portal, app)
    assert shell.log_matches(re.escape("could not register")) == [], shell.describe()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()


def test_a_refused_registration_is_logged_and_the_shortcut_still_binds(fake_portal, start_wayland_shell, app):
    portal = fake_portal("bind,refusing-registry")
    shell = start_wayland_shell()
    wait_settled(portal, binds=True)
    shell.wait_for_log(log_line_re("WARN", "moravel_lib::capture",
                                   "could not register the application id with the desktop portal: "
                                   "Connection already associated with an application ID"), 5)
    captures_once(portal, app)
    assert shell.log_matches(re.escape(WARNING)) == [], shell.describe()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()


def test_without_a_portal_the_warning_names_it(start_wayland_shell, app):
    shell = start_wayland_shell()
    shell.wait_for_log(warning_re("The name org.freedesktop.portal.Desktop was not provided by any .service files"),
                       10)
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()


# -- signals from anyone but the portal -------------------------------------------------------


def emit(env: dict, path: str, signal: str, *args: str, dest: str | None = None) -> None:
    """Sends a signal from a connection of gdbus's own, not the portal's."""
    subprocess.run(["gdbus", "emit", "--session", "--object-path", path, "--signal", signal,
                    *(["--dest", dest] if dest else []), *args],
                   env=env, check=True, timeout=10, capture_output=True)


def test_an_activated_signal_from_another_connection_is_ignored(fake_portal, start_wayland_shell, app, desktop):
    portal = fake_portal("bind")
    shell = start_wayland_shell()
    sender = wait_settled(portal, binds=True)
    session = calls_of(portal, "BindShortcuts", sender)[-1]["session"]
    env = desktop.base_env()
    forged = [f"objectpath '{session}'", "'capture'", "uint64 7", "{'activation_token': <'forged'>}"]
    # Sent to everyone, and straight to the shell, where no match rule of the bus stands between.
    emit(env, PORTAL_PATH, "org.freedesktop.portal.GlobalShortcuts.Activated", *forged)
    emit(env, PORTAL_PATH, "org.freedesktop.portal.GlobalShortcuts.Activated", *forged, dest=sender)
    # The portal's own activation, sent after the forged ones reached the bus, captures once.
    captures_once(portal, app)
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()


def test_a_response_from_another_connection_is_ignored(fake_portal, start_wayland_shell, app, desktop):
    portal = fake_portal("bind,held")  # no Response until the test releases them
    shell = start_wayland_shell()
    create = portal.wait_call("CreateSession", timeout=15)
    sender = create["sender"]
    forged_session = f"{PORTAL_PATH}/session/forged/moravel_capture"
    emit(desktop.base_env(), create["request"], "org.freedesktop.portal.Request.Response",
         "uint32 0", f"{{'session_handle': <objectpath '{forged_session}'>}}", dest=sender)
    portal.release()
    listing = wait_until(lambda: (calls_of(portal, "ListShortcuts", sender) or [None])[0], 15, "a ListShortcuts call")
    assert listing["session"].endswith(f"/{sender.lstrip(':').replace('.', '_')}/moravel_capture"), listing
    wait_settled(portal, binds=True)
    captures_once(portal, app)
    assert shell.log_matches(re.escape(WARNING)) == [], shell.describe()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()


def test_signals_from_a_later_owner_of_the_portal_name_are_ignored(fake_portal, start_wayland_shell, app, desktop):
    """The portal went away and another process took its name: what it sends is not the
    portal's word, however well it names our session."""
    import dbus
    portal = fake_portal("bind")
    shell = start_wayland_shell()
    sender = wait_settled(portal, binds=True)
    session = calls_of(portal, "BindShortcuts", sender)[-1]["session"]
    portal.stop()
    impostor = dbus.bus.BusConnection(desktop.bus_address)
    try:
        assert impostor.request_name("org.freedesktop.portal.Desktop", dbus.bus.NAME_FLAG_DO_NOT_QUEUE) == \
            dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER
        for dest in (None, sender):
            signal = dbus.lowlevel.SignalMessage(PORTAL_PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated")
            signal.append(dbus.ObjectPath(session), "capture", dbus.UInt64(7),
                          dbus.Dictionary({"activation_token": "forged"}, signature="sv"), signature="osta{sv}")
            if dest:
                signal.set_destination(dest)
            impostor.send_message(signal)
        impostor.flush()
        time.sleep(3 * SETTLE)
        assert events_named(app, CAPTURE) == [], app.describe()
        assert shell.alive(), shell.describe()
    finally:
        impostor.close()
    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
