"""The capture shortcut on the desktop's own components, not a stand-in: kwin_wayland 5.27 on its
virtual backend, xdg-desktop-portal 1.16 and its KDE backend (kde_stack.py). The shortcut binds
without a warning and without opening the desktop's settings, keys pressed in kwin while another
window has the focus capture exactly once, the session is closed at exit, and keys the user picks
in the desktop stay with the shell across restarts."""

from __future__ import annotations

import re
import subprocess
import time

import pytest

from harness.checks import events_named
from harness.deadline import wait_until
from kde_stack import CAPTURE_KEYS, KdeStack, KeyPresser, key_presser_binary
from portal_monitor import PortalMonitor

pytestmark = pytest.mark.needs_shell

CAPTURE = "moravel:capture"
SETTLE = 1.5  # a second capture, if any, would come within this time after the first
QT_CTRL_ALT_SHIFT = 0x04000000 | 0x08000000 | 0x02000000  # Qt's modifier bits, as the desktop stores keys
KEY_P = 25  # evdev


@pytest.fixture(scope="module")
def kde(desktop, tmp_path_factory):
    stack = KdeStack(tmp_path_factory.mktemp("kde")).start(desktop.base_env())
    yield stack
    stack.stop()


@pytest.fixture
def monitor(desktop):
    watcher = PortalMonitor(desktop.bus_address)
    yield watcher
    watcher.close()


@pytest.fixture
def key_presser(kde, user_env, tmp_path):
    if not key_presser_binary().exists():
        pytest.fail(f"{key_presser_binary()} is not built (needs plasma-wayland-protocols)")
    pressers = []

    def start() -> KeyPresser:
        presser = KeyPresser(kde.client_env(user_env.env), tmp_path)
        pressers.append(presser)
        return presser

    yield start
    for presser in pressers:
        presser.stop()


def test_the_shortcut_binds_quietly_and_a_key_press_in_kwin_captures_once(kde, monitor, key_presser,
                                                                          start_wayland_shell_on, app, user_env):
    shell = start_wayland_shell_on(kde)
    create = monitor.wait_call("CreateSession", 30)
    me = create["sender"]
    options = create["body"][0]
    assert options["session_handle_token"] == "moravel_capture", options
    assert options["shortcuts"] == [("capture", {"description": "Capture a thought",
                                                 "preferred_trigger": "CTRL+ALT+SHIFT+o"})], options
    session = monitor.wait_response(create, 20)["body"][1]["session_handle"]
    assert session.endswith("/moravel_capture"), session

    listing = monitor.wait_call("ListShortcuts", 20, sender=me)
    assert listing["body"][0] == session
    listed = monitor.wait_response(listing, 20)["body"]
    assert listed[0] == 0, listed
    assert [(i, p.get("trigger_description")) for i, p in listed[1]["shortcuts"]] == [("capture", "Ctrl+Alt+Shift+O")]

    # Another window takes the focus, so that the shell's own menu accelerator cannot answer.
    presser = key_presser()
    presser.wait_line("ready", 30)
    presser.wait_line("focus-in", 30)
    said = presser.press(CAPTURE_KEYS)
    before = said[:said.index("pressed")]
    assert "focus-out" not in before, said
    app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == CAPTURE, 15, "a capture event")
    time.sleep(SETTLE)
    assert len(events_named(app, CAPTURE)) == 1, app.describe()
    # kwin kept the letter for the shortcut: only the modifiers reached the focused window.
    assert "key o" not in presser.seen() and "key O" not in presser.seen(), presser.seen()

    # Neither the shortcut nor the application id (this portal has no host registry) was refused.
    assert shell.log_matches(re.escape("could not register")) == [], shell.describe()
    assert monitor.calls("BindShortcuts", sender=me) == [], monitor.describe()
    assert kde.opened_urls() == [], "the desktop opened its settings"
    assert user_env.opened_urls() == [], "something was handed to the user's URL handler"

    shell.quit()
    assert shell.wait_exit(15) == 0, shell.describe()
    close = monitor.wait_call("Close", 10, sender=me)
    assert close["path"] == session and close["interface"] == "org.freedesktop.portal.Session"
    assert monitor.wait_reply(close, 10)["type"] == "return", monitor.describe()


def test_the_url_recorder_sees_the_settings_page_a_binding_opens(kde, desktop):
    """The check above that no settings page opened can fail: a BindShortcuts on this desktop
    hands its settings page to xdg-open, and the recorder sees it."""
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    bus = dbus.bus.BusConnection(desktop.bus_address, mainloop=DBusGMainLoop())
    try:
        me = bus.get_unique_name()[1:].replace(".", "_")
        portal = dbus.Interface(bus.get_object("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop"),
                                "org.freedesktop.portal.GlobalShortcuts")
        loop = GLib.MainLoop()
        answers = []

        def ask(method, token, *args):
            path = f"/org/freedesktop/portal/desktop/request/{me}/{token}"
            match = bus.add_signal_receiver(lambda code, results: (answers.append((code, results)), loop.quit()),
                                            "Response", "org.freedesktop.portal.Request", None, path)
            getattr(portal, method)(*args, dbus.Dictionary({"handle_token": token, **(
                {"session_handle_token": "moravel_control"} if method == "CreateSession" else {})},
                signature="sv"))
            deadline = GLib.timeout_add_seconds(30, loop.quit)  # gone once it has fired
            loop.run()
            if answers:
                GLib.source_remove(deadline)
            match.remove()
            assert answers, f"no Response to {method}"
            return answers.pop()

        code, results = ask("CreateSession", "control_create")
        assert code == 0
        shortcut = dbus.Struct(("control", dbus.Dictionary({"description": "control"}, signature="sv")))
        code, _ = ask("BindShortcuts", "control_bind", dbus.ObjectPath(results["session_handle"]),
                      dbus.Array([shortcut], signature="(sa{sv})"), "")
        assert code == 0
    finally:
        bus.close()
    url = wait_until(lambda: (kde.opened_urls() or [None])[0], 20, "a URL handed to xdg-open")
    assert url.startswith("systemsettings://kcm_keys/"), kde.opened_urls()
    kde.opened_file.unlink()


def set_keys_in_the_desktop(env: dict, qt_keys: int) -> None:
    """What the desktop's shortcut settings do when the user picks other keys for ours."""
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.kglobalaccel", "--object-path", "/kglobalaccel",
                    "--method", "org.kde.KGlobalAccel.setForeignShortcut", "['moravel_capture', 'capture', '', '']",
                    f"[{qt_keys}]"], env=env, check=True, timeout=10, capture_output=True)


def test_keys_picked_in_the_desktop_stay_with_the_shell_across_restarts(kde, monitor, key_presser, desktop,
                                                                       start_wayland_shell_on, app):
    first = start_wayland_shell_on(kde)
    listing = monitor.wait_call("ListShortcuts", 30)
    monitor.wait_response(listing, 20)
    try:
        set_keys_in_the_desktop(desktop.base_env(), QT_CTRL_ALT_SHIFT | ord("P"))
        first.quit()
        assert first.wait_exit(15) == 0, first.describe()

        app.reset()
        start_wayland_shell_on(kde)
        again = wait_until(lambda: next((c for c in monitor.calls("ListShortcuts") if c["sender"] != listing["sender"]),
                                        None), 30, "the second shell's ListShortcuts")
        listed = monitor.wait_response(again, 20)["body"][1]["shortcuts"]
        assert [(i, p.get("trigger_description")) for i, p in listed] == [("capture", "Ctrl+Alt+Shift+P")]

        presser = key_presser()
        presser.wait_line("ready", 30)
        presser.wait_line("focus-in", 30)
        presser.press(CAPTURE_KEYS[:3] + (KEY_P,))
        app.wait_for(lambda o: o["kind"] == "event" and o.get("name") == CAPTURE, 15, "a capture event")
        time.sleep(SETTLE)
        assert len(events_named(app, CAPTURE)) == 1, app.describe()
    finally:
        set_keys_in_the_desktop(desktop.base_env(), QT_CTRL_ALT_SHIFT | ord("O"))
