"""The test desktop's session bus as the tests see it: a connection, a name's owner, and the
traffic itself (dbus-monitor in binary mode, each message decoded by GIO)."""

from __future__ import annotations

import subprocess
import threading

from .deadline import wait_until


def bus_connection(address: str):
    from gi.repository import Gio
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def name_has_owner(address: str, name: str) -> bool:
    from gi.repository import GLib
    conn = bus_connection(address)
    try:
        reply = conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                               0, 5000, None)
        return reply.unpack()[0]
    finally:
        conn.close_sync(None)


class BusTraffic:
    """The messages that match `rules`, handed to `see` one by one as the bus carries them.
    Subclasses keep what they need of them; `see` runs on the reader thread."""

    def __init__(self, address: str, rules: list[str]) -> None:
        self._started = False
        self.proc = subprocess.Popen(["dbus-monitor", "--address", address, "--binary", *rules],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # dbus-monitor first receives the NameAcquired/NameLost of its own connection; once the
        # stream has started, it is watching.
        wait_until(lambda: self._started, 10, "dbus-monitor to start watching")

    def see(self, message) -> None:
        raise NotImplementedError

    def _read(self) -> None:
        from gi.repository import Gio
        buffer = b""
        while True:
            chunk = self.proc.stdout.read1(65536)
            if not chunk:
                return
            self._started = True
            buffer += chunk
            while len(buffer) >= 16:
                needed = Gio.DBusMessage.bytes_needed(buffer[:16])
                if len(buffer) < needed:
                    break
                message = Gio.DBusMessage.new_from_blob(buffer[:needed], Gio.DBusCapabilityFlags.NONE)
                buffer = buffer[needed:]
                self.see(message)

    def close(self) -> None:
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(5)
