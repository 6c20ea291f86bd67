"""A fake desktop portal with just the GlobalShortcuts interface, for the private test bus.

    fake_portal.py MODE[,FLAG...] RECORD_FILE

MODE is how the desktop behaves:
  "bind"     binds what BindShortcuts asks for and keeps it under the session handle token, so a
             later session with the same token lists it at once (a desktop that confirms once);
  "create"   binds what CreateSession carries and answers BindShortcuts without it;
  "decline"  lists nothing and answers BindShortcuts without the shortcut;
  "refuse"   ends CreateSession with response 2.
FLAGs: "registry" offers org.freedesktop.host.portal.Registry, "refusing-registry" offers one that
refuses every registration; "held" keeps every Response back until the test calls Release().

Every call is appended to RECORD_FILE as one JSON line with the caller's unique name ("sender"),
and so is every Response sent ({"call": "Response", "path": ...}). The test drives the portal
through org.moravel.test.FakePortal: Activate(token) sends Activated for the bound shortcut of the
last session, preceded by one for another session and one for another id, which the client must
ignore; Release() sends the held Responses and stops holding. Prints "ready" once it owns its name.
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
REGISTRY = "org.freedesktop.host.portal.Registry"


def sender_part(sender: str) -> str:
    return sender.lstrip(":").replace(".", "_")


def shortcut_list(shortcuts: list[dict]) -> dbus.Array:
    return dbus.Array([
        dbus.Struct((s["id"], dbus.Dictionary({"description": s.get("description", ""),
                                               "trigger_description": s.get("preferred_trigger", "")},
                                              signature="sv")), signature="sa{sv}") for s in shortcuts],
        signature="(sa{sv})")


def plain_shortcuts(shortcuts) -> list[dict]:
    return [{"id": str(i), **{k: str(v) for k, v in props.items()}} for i, props in shortcuts]


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, portal, bus, path, token):
        super().__init__(bus, path)
        self.portal = portal
        self.path = path
        self.token = token

    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        self.portal.record({"call": "Close", "session": self.path})
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, mode, flags, record_file):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode = mode
        self.flags = flags
        self.record_file = record_file
        self.sessions = {}  # path -> Session
        self.last_session = None
        self.kept = {}  # session handle token -> shortcuts the desktop holds for it
        self.held = [] if "held" in flags else None  # Responses waiting for Release()

    def record(self, entry):
        with open(self.record_file, "a") as out:
            out.write(json.dumps(entry) + "\n")

    def respond_later(self, path, code, results):
        request = Request(self.bus, path)

        def send():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            self.record({"call": "Response", "path": path, "code": code})
            return False
        if self.held is not None:
            self.held.append(send)
        else:
            # After the method's reply, as a real portal does once the user has answered.
            GLib.timeout_add(50, send)
        return dbus.ObjectPath(path)

    def request_path(self, sender, options):
        return f"{PATH}/request/{sender_part(sender)}/{options['handle_token']}"

    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="", sender_keyword="sender")
    def Register(self, app_id, options, sender=None):
        # As the registry does: only before the connection's first portal call.
        earlier = [c for c in self.calls() if c.get("sender") == sender]
        offered = bool({"registry", "refusing-registry"} & self.flags)
        self.record({"call": "Register", "app_id": str(app_id), "sender": sender, "first": not earlier,
                     "offered": offered})
        if not offered:
            # What a portal without the registry answers: GDBus knows no such interface.
            raise dbus.exceptions.DBusException(f"No such interface “{REGISTRY}”",
                                                name="org.freedesktop.DBus.Error.UnknownMethod")
        if earlier or "refusing-registry" in self.flags:
            raise dbus.exceptions.DBusException("Connection already associated with an application ID",
                                                name="org.freedesktop.portal.Error.Failed")

    def calls(self):
        try:
            with open(self.record_file) as source:
                return [json.loads(line) for line in source]
        except FileNotFoundError:
            return []

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        carried = plain_shortcuts(options.get("shortcuts", []))
        request = self.request_path(sender, options)
        self.record({"call": "CreateSession", "sender": sender, "request": request,
                     "options": {k: str(v) for k, v in options.items() if k != "shortcuts"},
                     "shortcuts": carried if "shortcuts" in options else None})
        if self.mode == "refuse":
            return self.respond_later(request, 2, {})
        token = str(options["session_handle_token"])
        session = f"{PATH}/session/{sender_part(sender)}/{token}"
        self.sessions[session] = Session(self, self.bus, session, token)
        self.last_session = session
        if self.mode == "create":
            self.kept[token] = carried
        results = {"session_handle": dbus.String(session)}
        return self.respond_later(request, 0, results)

    @dbus.service.method(SHORTCUTS, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, session, options, sender=None):
        self.record({"call": "ListShortcuts", "session": str(session), "sender": sender,
                     "request": self.request_path(sender, options)})
        held = self.kept.get(self.sessions[str(session)].token, [])
        return self.respond_later(self.request_path(sender, options), 0, {"shortcuts": shortcut_list(held)})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender=None):
        asked = plain_shortcuts(shortcuts)
        self.record({"call": "BindShortcuts", "session": str(session), "shortcuts": asked, "parent": str(parent),
                     "sender": sender, "request": self.request_path(sender, options)})
        token = self.sessions[str(session)].token
        if self.mode == "bind":
            self.kept[token] = asked
        held = self.kept.get(token, []) if self.mode == "bind" else []
        return self.respond_later(self.request_path(sender, options), 0, {"shortcuts": shortcut_list(held)})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.method("org.moravel.test.FakePortal", in_signature="", out_signature="")
    def Release(self):
        held, self.held = self.held or [], None
        for send in held:
            send()

    @dbus.service.method("org.moravel.test.FakePortal", in_signature="s", out_signature="")
    def Activate(self, token):
        session = self.last_session
        shortcut = self.kept[self.sessions[session].token][0]["id"]
        none = dbus.Dictionary({}, signature="sv")
        stamp = dbus.UInt64(1000)
        # Activations that are not ours: another session, another shortcut.
        self.Activated(dbus.ObjectPath(f"{PATH}/session/1_999/someone_else"), shortcut, stamp, none)
        self.Activated(dbus.ObjectPath(session), "not-" + shortcut, stamp, none)
        self.Activated(dbus.ObjectPath(session), shortcut, stamp,
                       dbus.Dictionary({"activation_token": dbus.String(token)}, signature="sv"))
        self.Deactivated(dbus.ObjectPath(session), shortcut, dbus.UInt64(1001), none)


def main() -> int:
    mode, *flags = sys.argv[1].split(",")
    record_file = sys.argv[2]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Portal(bus, mode, set(flags), record_file)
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
