"""Drives the shell's menu bar and dialogs from outside, the way a user does: keys, the clipboard
and the window manager's view of the windows. Shared by the menu, capture and update tests."""

from __future__ import annotations

import subprocess
import threading
import time

from Xlib import X, Xatom, display as xdisplay
from Xlib.error import XError
from Xlib.protocol import event as xevent

from harness.deadline import WaitTimeout, wait_until

# Keys from an open menu bar to each of the shell's items. F10 opens the first submenu without
# choosing an item in it; Down then takes the first item that can be chosen (greyed-out items
# are skipped), Up the last one; Left from File wraps round to Help.
MENU_KEYS = {
    "capture": ["Down"],
    "quit": ["Up"],
    "cut": ["Right", "Down"],
    "copy": ["Right", "Down", "Down"],
    "paste": ["Right", "Down", "Down", "Down"],
    "select-all": ["Right", "Up"],
    "reload": ["Right", "Right", "Down"],
    "window-first": ["Right", "Right", "Right", "Down"],
    "window-last": ["Right", "Right", "Right", "Up"],
    "website": ["Left", "Down"],
    "check-updates": ["Left", "Down", "Down"],
    "about": ["Left", "Up"],
}


def xdotool(env: dict, *args: str) -> str:
    done = subprocess.run(["xdotool", *args], env=env, check=True, timeout=15, capture_output=True, text=True)
    return done.stdout


def activate(env: dict, wid: int) -> None:
    xdotool(env, "windowactivate", "--sync", str(wid))


def choose(env: dict, wid: int, item: str) -> None:
    """Choose a menu item with the keyboard: F10, the item's keys, Return."""
    activate(env, wid)
    type_menu_keys(env, item)


def type_menu_keys(env: dict, item: str) -> None:
    """F10, the item's keys and Return, typed into the window that has the focus."""
    xdotool(env, "key", "--clearmodifiers", "F10")
    time.sleep(0.3)  # the submenu pops up on the next frame
    for key in MENU_KEYS[item]:
        xdotool(env, "key", key)
        time.sleep(0.1)
    xdotool(env, "key", "Return")


def press(env: dict, wid: int, combo: str) -> None:
    activate(env, wid)
    xdotool(env, "key", "--clearmodifiers", combo)


class X11:
    """A short-lived connection to the test display."""

    def __init__(self, env: dict) -> None:
        self.d = xdisplay.Display(env["DISPLAY"])
        self.root = self.d.screen().root

    def close(self) -> None:
        self.d.close()

    def __enter__(self) -> "X11":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def atom(self, name: str) -> int:
        return self.d.intern_atom(name)

    def active_window(self) -> int:
        prop = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), X.AnyPropertyType)
        return prop.value[0] if prop and len(prop.value) else 0

    def net_wm_state(self, wid: int) -> set[str]:
        win = self.d.create_resource_object("window", wid)
        prop = win.get_full_property(self.atom("_NET_WM_STATE"), X.AnyPropertyType)
        return {self.d.get_atom_name(a) for a in (prop.value if prop else [])}

    def wm_state_iconic(self, wid: int) -> bool:
        win = self.d.create_resource_object("window", wid)
        prop = win.get_full_property(self.atom("WM_STATE"), X.AnyPropertyType)
        return bool(prop and prop.value[0] == 3)

    def title(self, wid: int) -> str:
        win = self.d.create_resource_object("window", wid)
        name = win.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
        return name.value.decode() if name else (win.get_wm_name() or "")

    def clients_of(self, pid: int) -> list[int]:
        prop = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        found = []
        for wid in (prop.value if prop else []):
            win = self.d.create_resource_object("window", wid)
            try:
                owner = win.get_full_property(self.atom("_NET_WM_PID"), X.AnyPropertyType)
            except XError:
                continue
            if owner and owner.value and owner.value[0] == pid:
                found.append(wid)
        return found

    def size_hints(self, wid: int):
        return self.d.create_resource_object("window", wid).get_wm_normal_hints()

    def transient_for(self, wid: int) -> int:
        prop = self.d.create_resource_object("window", wid).get_full_property(Xatom.WM_TRANSIENT_FOR, Xatom.WINDOW)
        return prop.value[0] if prop and len(prop.value) else 0


def windows_titled(env: dict, pid: int, title: str) -> list[int]:
    with X11(env) as x:
        out = []
        for wid in x.clients_of(pid):
            try:
                if x.title(wid) == title:
                    out.append(wid)
            except XError:
                continue
        return out


def wait_for_window_titled(env: dict, pid: int, title: str, timeout: float = 15.0, details=None) -> int:
    def check():
        found = windows_titled(env, pid, title)
        return found[0] if found else None
    return wait_until(check, timeout, f"a window titled {title!r}", interval=0.1, details=details)


def wait_window_gone(env: dict, pid: int, wid: int, timeout: float = 10.0) -> None:
    def check():
        with X11(env) as x:
            return wid not in x.clients_of(pid)
    wait_until(check, timeout, f"window {wid:#x} to go away", interval=0.1)


def wait_active(env: dict, wid: int, timeout: float = 10.0) -> None:
    def check():
        with X11(env) as x:
            return x.active_window() == wid
    try:
        wait_until(check, timeout, f"window {wid:#x} to become the active window", interval=0.05)
    except WaitTimeout:
        with X11(env) as x:
            raise WaitTimeout(f"active window is {x.active_window():#x}, expected {wid:#x}") from None


# -- clipboard --------------------------------------------------------------------------------


class Clipboard:
    """Reads the CLIPBOARD selection, and owns it with a text of the test's choosing."""

    def __init__(self, env: dict) -> None:
        self.env = env
        self._owner: threading.Thread | None = None
        self._stop = threading.Event()

    def read(self, timeout: float = 5.0) -> str | None:
        """The clipboard's text, or None when nobody owns it or the owner gives no text."""
        d = xdisplay.Display(self.env["DISPLAY"])
        try:
            win = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
            clipboard, utf8, prop = d.intern_atom("CLIPBOARD"), d.intern_atom("UTF8_STRING"), d.intern_atom("MORAVEL_E2E")
            if d.get_selection_owner(clipboard) == X.NONE:
                return None
            win.convert_selection(clipboard, utf8, prop, X.CurrentTime)
            d.flush()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                if d.pending_events():
                    ev = d.next_event()
                    if ev.type == X.SelectionNotify:
                        if ev.property == X.NONE:
                            return None
                        data = win.get_full_property(prop, X.AnyPropertyType)
                        return data.value.decode() if data else ""
                else:
                    time.sleep(0.02)
            raise WaitTimeout("the clipboard owner did not answer")
        finally:
            d.close()

    def own(self, text: str) -> None:
        """Take the clipboard and serve `text` until release() or until someone else takes it."""
        self.release()
        self._stop.clear()
        ready = threading.Event()
        self._owner = threading.Thread(target=self._serve, args=(text.encode(), ready), daemon=True)
        self._owner.start()
        if not ready.wait(5):
            raise WaitTimeout("could not take the clipboard")

    def release(self) -> None:
        if self._owner is not None:
            self._stop.set()
            self._owner.join(5)
            self._owner = None

    def _serve(self, payload: bytes, ready: threading.Event) -> None:
        d = xdisplay.Display(self.env["DISPLAY"])
        try:
            win = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
            clipboard = d.intern_atom("CLIPBOARD")
            targets, utf8 = d.intern_atom("TARGETS"), d.intern_atom("UTF8_STRING")
            text_atoms = {utf8, Xatom.STRING, d.intern_atom("TEXT"), d.intern_atom("text/plain;charset=utf-8"),
                          d.intern_atom("text/plain")}
            win.set_selection_owner(clipboard, X.CurrentTime)
            d.sync()
            ready.set()
            while not self._stop.is_set():
                if not d.pending_events():
                    time.sleep(0.02)
                    continue
                ev = d.next_event()
                if ev.type == X.SelectionClear:
                    return
                if ev.type != X.SelectionRequest:
                    continue
                prop = ev.property if ev.property != X.NONE else ev.target
                if ev.target == targets:
                    ev.requestor.change_property(prop, Xatom.ATOM, 32, [targets, *text_atoms])
                elif ev.target in text_atoms:
                    ev.requestor.change_property(prop, ev.target, 8, payload)
                else:
                    prop = X.NONE
                notify = xevent.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                                                target=ev.target, property=prop)
                ev.requestor.send_event(notify)
                d.flush()
        finally:
            d.close()


# -- dialogs ----------------------------------------------------------------------------------


def window_frame(env: dict, wid: int) -> tuple[int, int, int, int]:
    """x, y, width, height of a client window in root coordinates."""
    with X11(env) as x:
        win = x.d.create_resource_object("window", wid)
        geo = win.get_geometry()
        pos = win.translate_coords(x.root, 0, 0)
        return -pos.x, -pos.y, geo.width, geo.height


def read_message_dialog(env: dict, wid: int) -> tuple[str, str]:
    """The bold primary text and the secondary text of a message dialog, read the way a user
    can: both are selectable, so Tab selects each in turn and Ctrl+C copies it."""
    activate(env, wid)
    clipboard = Clipboard(env)
    texts: list[str] = []
    try:
        for _ in range(6):
            xdotool(env, "key", "Tab")
            time.sleep(0.2)
            clipboard.own("\u2205")
            xdotool(env, "key", "ctrl+c")
            time.sleep(0.2)
            text = clipboard.read()
            if text not in (None, "\u2205") and text not in texts:
                texts.append(text)
            if len(texts) == 2:
                return texts[0], texts[1]
    finally:
        clipboard.release()
    raise AssertionError(f"could not read the dialog's two texts, got {texts!r}")


def click_dialog_button(env: dict, wid: int, index: int, count: int) -> None:
    """Click the index-th of `count` buttons that share the bottom row of a message dialog."""
    x, y, w, h = window_frame(env, wid)
    column = x + int(w * (2 * index + 1) / (2 * count))
    xdotool(env, "mousemove", str(column), str(y + h - 18), "click", "1")
