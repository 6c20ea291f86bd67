"""The page's prefers-color-scheme follows the desktop's appearance setting, live."""

from __future__ import annotations

import subprocess
import sys

import pytest

from harness.deadline import wait_until
from harness.refapp import APP_URL
from harness.shell import Shell

pytestmark = pytest.mark.needs_shell

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"


class FakeSettingsPortal:
    """The desktop's settings portal on the test session bus, with a settable color-scheme."""

    def __init__(self, env: dict) -> None:
        import dbus
        self.proc = subprocess.Popen(
            [sys.executable, "-m", "dbusmock", "--session", PORTAL, PORTAL_PATH, SETTINGS],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bus = dbus.bus.BusConnection(env["DBUS_SESSION_BUS_ADDRESS"])
        wait_until(lambda: self.bus.name_has_owner(PORTAL) or None, 20, "the fake settings portal")
        self.mock = dbus.Interface(self.bus.get_object(PORTAL, PORTAL_PATH), "org.freedesktop.DBus.Mock")
        self.scheme = 0
        self._define_read()

    def _define_read(self) -> None:
        # Read answers v(v(u)), as the portal does.
        self.mock.AddMethod(SETTINGS, "Read", "ss", "v",
                            f"ret = dbus.UInt32({self.scheme}, variant_level=2)")

    def set(self, scheme: int) -> None:
        import dbus
        self.scheme = scheme
        self._define_read()
        self.mock.EmitSignal(SETTINGS, "SettingChanged", "ssv",
                             ["org.freedesktop.appearance", "color-scheme", dbus.UInt32(scheme, variant_level=1)])

    def emit_raw(self, signature: str, args: list) -> None:
        """A SettingChanged signal with any body at all, as anyone on the bus can send one."""
        self.mock.EmitSignal(SETTINGS, "SettingChanged", signature, args)

    def stop(self) -> None:
        self.bus.close()
        self.proc.terminate()
        self.proc.wait(10)


@pytest.fixture
def portal(desktop):
    fake = FakeSettingsPortal(desktop.base_env())
    yield fake
    fake.stop()


def schemes(app, after_seq=0):
    return [o["dark"] for o in app.observations("color-scheme") if o["seq"] > after_seq]


def test_page_follows_the_desktop_preference_without_reloading(portal, shell, app):
    wait_until(lambda: schemes(app) or None, 10, "the page's first colour-scheme report")
    assert schemes(app)[-1] is False
    loads_before = len(app.observations("load"))

    portal.set(1)  # prefer dark
    wait_until(lambda: True in schemes(app) or None, 10, "the page to switch to dark", details=app.describe)
    portal.set(2)  # prefer light
    wait_until(lambda: schemes(app)[-1] is False or None, 10, "the page to switch back to light",
               details=app.describe)
    assert len(app.observations("load")) == loads_before, "the page was reloaded to change its colours"


def test_dark_desktop_at_start_gives_a_dark_page_from_the_first_load(portal, desktop, user_env, tmp_path, app):
    portal.set(1)
    shell = Shell(user_env.env, tmp_path / "shell").start()
    try:
        shell.wait_for_window(40)
        load = app.wait_for_load(40, href=APP_URL)
        wait_until(lambda: schemes(app) or None, 10, "the page's colour-scheme report")
        assert schemes(app)[0] is True
        assert load["href"] == APP_URL
    finally:
        shell.kill()


def test_a_setting_changed_signal_of_another_shape_is_ignored(portal, shell, app):
    wait_until(lambda: schemes(app) or None, 10, "the page's first colour-scheme report")
    import dbus
    appearance = "org.freedesktop.appearance"
    for signature, args in [
        ("ss", [appearance, "color-scheme"]),
        ("s", [appearance]),
        ("ssu", [appearance, "color-scheme", dbus.UInt32(1)]),
        ("sssv", [appearance, "color-scheme", "extra", dbus.UInt32(1, variant_level=1)]),
    ]:
        portal.emit_raw(signature, args)
    # The well-formed signal after them still takes effect: the shell read past the others.
    portal.set(1)
    wait_until(lambda: True in schemes(app) or None, 10, "the page to switch to dark", details=app.describe)
    assert shell.alive(), shell.describe()
