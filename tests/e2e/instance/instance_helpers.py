"""Helpers for the single-instance tests: later launches of the shell, the window's X state, and a
monitor that records the hand-over calls on the session bus."""

from __future__ import annotations

import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from harness import bus  # noqa: E402
from harness.bus import BusTraffic, bus_connection  # noqa: E402,F401  (bus_connection: for the tests)
from harness.deadline import wait_until  # noqa: E402
from harness.shell import APP_ID, shell_binary  # noqa: E402

BUS_NAME = APP_ID + ".SingleInstance"
OBJECT_PATH = "/" + BUS_NAME.replace(".", "/").replace("-", "_")
INTERFACE = "org.SingleInstance.DBus"


@dataclass
class Launch:
    status: int
    seconds: float
    stdout: bytes
    stderr: bytes


def launch_again(env: dict, args: list = (), cwd: Path | bytes | None = None, timeout: float = 30.0) -> Launch:
    """Run the shell binary once more and wait for it to end."""
    started = time.monotonic()
    done = subprocess.run([str(shell_binary()), *args], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=timeout)
    return Launch(done.returncode, time.monotonic() - started, done.stdout, done.stderr)


# -- X -------------------------------------------------------------------------------------------


class XState:
    """What the window manager and the X server say about one client window."""

    def __init__(self, display_name: str) -> None:
        from Xlib import display as xdisplay
        self.d = xdisplay.Display(display_name)
        self.root = self.d.screen().root

    def close(self) -> None:
        self.d.close()

    def atom(self, name: str) -> int:
        return self.d.intern_atom(name)

    def net_wm_state(self, wid: int) -> set[str]:
        from Xlib import X
        win = self.d.create_resource_object("window", wid)
        prop = win.get_full_property(self.atom("_NET_WM_STATE"), X.AnyPropertyType)
        return {self.d.get_atom_name(a) for a in (prop.value if prop else [])}

    def mapped(self, wid: int) -> bool:
        from Xlib import X
        return self.d.create_resource_object("window", wid).get_attributes().map_state == X.IsViewable

    def active_window(self) -> int | None:
        from Xlib import X
        prop = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), X.AnyPropertyType)
        return prop.value[0] if prop and len(prop.value) else None

    def iconify(self, wid: int) -> None:
        """Minimise the way a task bar does: WM_CHANGE_STATE with IconicState to the root."""
        from Xlib import X
        from Xlib.protocol import event
        win = self.d.create_resource_object("window", wid)
        msg = event.ClientMessage(window=win, client_type=self.atom("WM_CHANGE_STATE"), data=(32, [3, 0, 0, 0, 0]))
        self.root.send_event(msg, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()


def managed_windows_titled(display_name: str, title: str = "Moravel") -> list[tuple[int, int]]:
    """(window, pid) of every managed top-level window with the shell's title, whoever owns it."""
    from Xlib import X
    from Xlib.error import XError
    state = XState(display_name)
    try:
        d = state.d
        listed = state.root.get_full_property(state.atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        found = []
        for wid in (listed.value if listed else []):
            win = d.create_resource_object("window", wid)
            try:
                name = win.get_full_property(state.atom("_NET_WM_NAME"), state.atom("UTF8_STRING"))
                pid = win.get_full_property(state.atom("_NET_WM_PID"), X.AnyPropertyType)
            except XError:
                continue
            if name and name.value.decode() == title:
                found.append((wid, pid.value[0] if pid else 0))
        return found
    finally:
        state.close()


# -- the session bus ---------------------------------------------------------------------------


def name_has_owner(address: str, name: str = BUS_NAME) -> bool:
    return bus.name_has_owner(address, name)


class BusMonitor(BusTraffic):
    """Records the hand-over calls and their replies as the bus carries them: dbus-monitor in
    binary mode, each message decoded by GIO."""

    def __init__(self, address: str) -> None:
        self.calls: list[dict] = []
        self.replies: list[dict] = []
        self.released: list[tuple] = []  # ReleaseName calls to the bus daemon: (sender, name)
        self._lock = threading.Lock()
        self._pending: set[tuple[str, int]] = set()
        rules = [f"type='method_call',interface='{INTERFACE}'", "type='method_return'", "type='error'",
                 "type='method_call',interface='org.freedesktop.DBus',member='ReleaseName'"]
        super().__init__(address, rules)

    def see(self, message) -> None:
        from gi.repository import Gio
        kind = message.get_message_type()
        with self._lock:
            if kind == Gio.DBusMessageType.METHOD_CALL and message.get_interface() == INTERFACE:
                body = message.get_body()
                self._pending.add((message.get_sender(), message.get_serial()))
                self.calls.append({"path": message.get_path(), "member": message.get_member(),
                                   "destination": message.get_destination(),
                                   "signature": message.get_signature(),
                                   "body": body.unpack() if body is not None else None})
            elif kind == Gio.DBusMessageType.METHOD_CALL and message.get_member() == "ReleaseName":
                self.released.append((message.get_sender(), message.get_body().unpack()[0]))
            elif kind in (Gio.DBusMessageType.METHOD_RETURN, Gio.DBusMessageType.ERROR) \
                    and (message.get_destination(), message.get_reply_serial()) in self._pending:
                self.replies.append({"error": message.get_error_name(), "signature": message.get_signature()})

    def wait_calls(self, count: int, timeout: float = 10.0) -> list[dict]:
        wait_until(lambda: len(self.calls) >= count and len(self.replies) >= count, timeout,
                   f"{count} hand-over call(s) and their replies on the bus",
                   details=lambda: f"calls {self.calls}, replies {self.replies}")
        with self._lock:
            return list(self.calls)
