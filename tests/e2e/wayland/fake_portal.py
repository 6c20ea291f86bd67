"""A fake desktop portal with just the GlobalShortcuts interface, for the private test bus.

    fake_portal.py MODE RECORD_FILE

MODE: "bind" binds what it is asked to; "decline" answers the binding without the shortcut (the
user declined); "refuse" ends CreateSession with response 2. Every call is appended to
RECORD_FILE as one JSON line. The test drives activations through org.moravel.test.FakePortal:
Activate(token) sends Activated for the bound shortcut of the last session, preceded by one for
another session and one for another id, which the client must ignore. Prints "ready" once it
owns its name.
"""

from __future__ import annotations

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"


def sender_part(sender: str) -> str:
    return sender.lstrip(":").replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, portal, bus, path):
        super().__init__(bus, path)
        self.portal = portal
        self.path = path

    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        self.portal.record({"call": "Close", "session": self.path})
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, mode, record_file):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode = mode
        self.record_file = record_file
        self.sessions = []
        self.bound = {}

    def record(self, entry):
        with open(self.record_file, "a") as out:
            out.write(json.dumps(entry) + "\n")

    def respond_later(self, path, code, results):
        request = Request(self.bus, path)

        def send():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False
        # After the method's reply, as a real portal does once the user has answered.
        GLib.timeout_add(50, send)
        return dbus.ObjectPath(path)

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.record({"call": "CreateSession", "options": {k: str(v) for k, v in options.items()}})
        request = f"{PATH}/request/{sender_part(sender)}/{options['handle_token']}"
        if self.mode == "refuse":
            return self.respond_later(request, 2, {})
        session = f"{PATH}/session/{sender_part(sender)}/{options['session_handle_token']}"
        Session(self, self.bus, session)
        self.sessions.append(session)
        return self.respond_later(request, 0, {"session_handle": dbus.String(session)})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        asked = [{"id": str(i), **{k: str(v) for k, v in props.items()}} for i, props in shortcuts]
        self.record({"call": "BindShortcuts", "session": str(session), "shortcuts": asked, "parent": str(parent)})
        request = f"{PATH}/request/{sender_part(sender)}/{options['handle_token']}"
        granted = [] if self.mode == "decline" else [
            dbus.Struct((s["id"], dbus.Dictionary({"description": s.get("description", ""),
                                                   "trigger_description": s.get("preferred_trigger", "")},
                                                  signature="sv")), signature="sa{sv}") for s in asked]
        if granted:
            self.bound[str(session)] = [s["id"] for s in asked]
        return self.respond_later(request, 0, {"shortcuts": dbus.Array(granted, signature="(sa{sv})")})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method("org.moravel.test.FakePortal", in_signature="s", out_signature="")
    def Activate(self, token):
        session = self.sessions[-1]
        shortcut = self.bound[session][0]
        none = dbus.Dictionary({}, signature="sv")
        stamp = dbus.UInt64(1000)
        # Activations that are not ours: another session, another shortcut.
        self.Activated(dbus.ObjectPath(f"{PATH}/session/1_999/someone_else"), shortcut, stamp, none)
        self.Activated(dbus.ObjectPath(session), "not-" + shortcut, stamp, none)
        self.Activated(dbus.ObjectPath(session), shortcut, stamp,
                       dbus.Dictionary({"activation_token": dbus.String(token)}, signature="sv"))
        self.Deactivated(dbus.ObjectPath(session), shortcut, dbus.UInt64(1001), none)


def main() -> int:
    mode, record_file = sys.argv[1], sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Portal(bus, mode, record_file)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name
    return 0


if __name__ == "__main__":
    sys.exit(main())
