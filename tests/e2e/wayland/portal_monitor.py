"""Watches the portal traffic on the test bus as the bus carries it: dbus-monitor in binary mode,
each message decoded by GIO. What the shell asked the portal, what the portal answered and which
signals it sent can then be read off as plain dicts, whatever portal answers (a fake one or the
desktop's own)."""

from __future__ import annotations

import threading

from harness.bus import BusTraffic
from harness.deadline import wait_until

PORTAL_INTERFACES = ("org.freedesktop.portal.GlobalShortcuts", "org.freedesktop.portal.Request",
                     "org.freedesktop.portal.Session", "org.freedesktop.host.portal.Registry")


class PortalMonitor(BusTraffic):
    def __init__(self, address: str) -> None:
        self.messages: list[dict] = []
        self._lock = threading.Lock()
        rules = [f"interface='{name}'" for name in PORTAL_INTERFACES] + ["type='method_return'", "type='error'"]
        super().__init__(address, rules)

    def see(self, message) -> None:
        from gi.repository import Gio
        kinds = {Gio.DBusMessageType.METHOD_CALL: "call", Gio.DBusMessageType.METHOD_RETURN: "return",
                 Gio.DBusMessageType.ERROR: "error", Gio.DBusMessageType.SIGNAL: "signal"}
        body = message.get_body()
        entry = {"type": kinds.get(message.get_message_type(), "other"), "sender": message.get_sender(),
                 "destination": message.get_destination(), "path": message.get_path(),
                 "interface": message.get_interface(), "member": message.get_member(),
                 "serial": message.get_serial(), "reply_serial": message.get_reply_serial(),
                 "error": message.get_error_name(), "body": body.unpack() if body is not None else None}
        with self._lock:
            self.messages.append(entry)

    # -- reading -----------------------------------------------------------------------------

    def snapshot(self) -> list[dict]:
        with self._lock:
            return list(self.messages)

    def calls(self, member: str, sender: str | None = None) -> list[dict]:
        return [m for m in self.snapshot() if m["type"] == "call" and m["member"] == member
                and (sender is None or m["sender"] == sender)]

    def reply_to(self, call: dict) -> dict | None:
        for m in self.snapshot():
            if m["type"] in ("return", "error") and m["destination"] == call["sender"] \
                    and m["reply_serial"] == call["serial"]:
                return m
        return None

    def response_to(self, call: dict) -> dict | None:
        """The Response signal on the request object that `call`'s reply named."""
        reply = self.reply_to(call)
        if reply is None or reply["type"] != "return":
            return None
        request = reply["body"][0]
        for m in self.snapshot():
            if m["type"] == "signal" and m["member"] == "Response" and m["path"] == request:
                return m
        return None

    def wait_call(self, member: str, timeout: float, sender: str | None = None) -> dict:
        return wait_until(lambda: (self.calls(member, sender) or [None])[0], timeout,
                          f"a {member} call on the bus", details=self.describe)

    def wait_response(self, call: dict, timeout: float) -> dict:
        return wait_until(lambda: self.response_to(call), timeout, f"the Response to {call['member']}",
                          details=self.describe)

    def wait_reply(self, call: dict, timeout: float) -> dict:
        return wait_until(lambda: self.reply_to(call), timeout, f"the reply to {call['member']}",
                          details=self.describe)

    def describe(self) -> str:
        return "\n".join(f"  {m['type']} {m['sender']} -> {m['destination']} {m['path']} "
                         f"{m['interface']}.{m['member']} {m['error'] or ''} {m['body']!r}"[:400]
                         for m in self.snapshot()[-40:])
