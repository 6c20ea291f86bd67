"""One shell per session bus: a later launch hands over to the running shell and leaves."""

from __future__ import annotations

import os
import time

import pytest

from instance_helpers import (BUS_NAME, INTERFACE, OBJECT_PATH, XState, bus_connection, launch_again,
                      managed_windows_titled, name_has_owner)
from harness.deadline import wait_until
from harness.shell import Shell

pytestmark = pytest.mark.needs_shell

START = 40.0


def window_is_forward(xstate: XState, shell: Shell) -> bool:
    wid = shell.current_window()
    return (xstate.mapped(wid) and "_NET_WM_STATE_HIDDEN" not in xstate.net_wm_state(wid)
            and xstate.active_window() == wid)


def test_a_second_launch_leaves_at_once_and_brings_the_minimised_window_back(shell, desktop, xstate, bus_monitor):
    wid = shell.current_window()
    xstate.iconify(wid)
    wait_until(lambda: not xstate.mapped(wid) and "_NET_WM_STATE_HIDDEN" in xstate.net_wm_state(wid), 10,
               "the window to be minimised")
    log_size = shell.log_size()

    second = launch_again(shell.env, cwd=shell.workdir)

    assert second.status == 0, second
    assert second.seconds < 10, second
    # The logger writes every record to standard output too: a silent process logged nothing.
    assert second.stdout == b"" and second.stderr == b"", second
    assert shell.log_text()[log_size:] == ""
    wait_until(lambda: window_is_forward(xstate, shell), 10, "the running window to be shown and focused",
               details=lambda: f"state {xstate.net_wm_state(shell.current_window())}, "
                               f"active {xstate.active_window()}")
    assert managed_windows_titled(desktop.display) == [(shell.current_window(), shell.pid)]

    calls = bus_monitor.wait_calls(1)
    assert calls == [{"path": OBJECT_PATH, "member": "ExecuteCallback", "destination": BUS_NAME,
                      "signature": "ass", "body": ([str(shell.binary)], str(shell.workdir))}]
    assert bus_monitor.replies == [{"error": None, "signature": ""}]


NOT_UTF8 = b"caf\xe9"


@pytest.mark.parametrize("args, in_bad_dir, carried_args", [
    (["/tmp/notes.txt"], False, ["/tmp/notes.txt"]),
    (["https://example.com/elsewhere", "--new-window", ""], False, ["https://example.com/elsewhere", "--new-window", ""]),
    ([NOT_UTF8 + b".txt"], False, ["caf\ufffd.txt"]),
    ([], True, []),
], ids=["file", "url-and-option", "argument-not-utf8", "directory-not-utf8"])
def test_extra_arguments_reach_the_running_shell_and_change_nothing(shell, desktop, app, bus_monitor, tmp_path,
                                                                    args, in_bad_dir, carried_args):
    if in_bad_dir:
        cwd = os.path.join(os.fsencode(tmp_path), NOT_UTF8)
        os.mkdir(cwd)
    else:
        cwd = tmp_path
    loads = len(app.observations("load"))

    second = launch_again(shell.env, args, cwd=cwd)

    assert second.status == 0, second
    assert second.stdout == b"", second
    calls = bus_monitor.wait_calls(1)
    assert calls[0]["body"] == ([str(shell.binary), *carried_args], "" if in_bad_dir else str(tmp_path))
    assert bus_monitor.replies == [{"error": None, "signature": ""}]
    # Nothing was opened, in the window or elsewhere, and the page was left alone.
    time.sleep(1.0)
    assert len(app.observations("load")) == loads
    assert shell.user.opened_urls() == []
    assert managed_windows_titled(desktop.display) == [(shell.current_window(), shell.pid)]
    assert shell.alive()


FRAGMENT = """  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
"""


def test_the_served_object_introspects_as_agreed_and_refuses_other_arguments(shell, desktop, bus_monitor):
    from gi.repository import Gio, GLib
    conn = bus_connection(desktop.bus_address)
    try:
        def call(interface, method, args=None, reply="()"):
            return conn.call_sync(BUS_NAME, OBJECT_PATH, interface, method, args, GLib.VariantType(reply),
                                  Gio.DBusCallFlags.NONE, 5000, None)

        xml = call("org.freedesktop.DBus.Introspectable", "Introspect", reply="(s)").unpack()[0]
        assert FRAGMENT in xml, xml
        call("org.freedesktop.DBus.Peer", "Ping")

        for wrong in [GLib.Variant("(s)", ("/",)), GLib.Variant("(sas)", ("/", ["moravel"])),
                      GLib.Variant("(ass)", (["moravel"], "/")).get_child_value(0)]:
            args = wrong if wrong.get_type_string().startswith("(") else GLib.Variant.new_tuple(wrong)
            with pytest.raises(GLib.Error) as refused:
                call(INTERFACE, "ExecuteCallback", args)
            assert Gio.DBusError.get_remote_error(refused.value) == "org.freedesktop.DBus.Error.InvalidArgs"
        assert shell.alive()
    finally:
        conn.close_sync(None)


def test_launches_at_the_same_moment_give_exactly_one_window(desktop, app, user_env, tmp_path):
    shells = [Shell(user_env.env, tmp_path / f"launch{i}") for i in range(3)]
    try:
        for sh in shells:
            sh.start()
        wait_until(lambda: sum(sh.alive() for sh in shells) == 1, START, "all launches but one to leave",
                   details=lambda: "\n".join(sh.describe(5) for sh in shells))
        survivor = next(sh for sh in shells if sh.alive())
        assert [sh.proc.returncode for sh in shells if sh is not survivor] == [0, 0]
        survivor.wait_for_window(START)
        time.sleep(1.0)
        assert managed_windows_titled(desktop.display) == [(survivor.current_window(), survivor.pid)]
    finally:
        for sh in shells:
            sh.kill()


def test_after_the_first_instance_quits_the_next_launch_is_a_first_instance(shell, desktop, app, tmp_path,
                                                                           bus_monitor):
    assert name_has_owner(desktop.bus_address)
    shell.close_via_wm()
    assert shell.wait_exit(20) == 0
    assert not name_has_owner(desktop.bus_address)
    # Given back on purpose at the exit, not merely dropped with the connection.
    assert [name for _, name in bus_monitor.released] == [BUS_NAME]

    following = Shell(shell.env, tmp_path / "following").start()
    try:
        following.wait_for_window(START)
        assert following.alive()
        assert name_has_owner(desktop.bus_address)
    finally:
        following.kill()


def test_without_a_session_bus_every_launch_runs_alone(desktop, app, user_env, tmp_path):
    env = dict(user_env.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + str(tmp_path / "no-bus-here"))
    shells = [Shell(env, tmp_path / f"alone{i}") for i in range(2)]
    try:
        for sh in shells:
            sh.start()
            sh.wait_for_window(START)
        assert all(sh.alive() for sh in shells)
        assert sorted(pid for _, pid in managed_windows_titled(desktop.display)) == sorted(sh.pid for sh in shells)
        assert not name_has_owner(desktop.bus_address)
    finally:
        for sh in shells:
            sh.kill()
