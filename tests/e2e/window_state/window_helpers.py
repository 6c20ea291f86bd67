"""Helpers for the window-state tests: the state file of a test user, and the window's frame and
state as the X server and the window manager see them."""

from __future__ import annotations

import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from harness.shell import APP_ID  # noqa: E402

KEYS = ["width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated", "fullscreen"]


def state_file(user) -> Path:
    return user.config / APP_ID / ".window-state.json"


def record(width=900, height=650, x=120, y=90, prev_x=0, prev_y=0, maximized=False, visible=True,
           decorated=True, fullscreen=False, **extra) -> dict:
    fields = dict(width=width, height=height, x=x, y=y, prev_x=prev_x, prev_y=prev_y, maximized=maximized,
                  visible=visible, decorated=decorated, fullscreen=fullscreen)
    fields.update(extra)
    return fields


def file_text(records: dict) -> str:
    """The exact text the shell writes: two-space indentation, ": " after keys, no final line feed."""
    return json.dumps(records, indent=2)


class XWindow:
    """The shell's client window, its frame (the window manager's top-level) and its state."""

    def __init__(self, display_name: str) -> None:
        from Xlib import display as xdisplay
        self.d = xdisplay.Display(display_name)
        self.root = self.d.screen().root

    def close(self) -> None:
        self.d.close()

    def _win(self, wid: int):
        return self.d.create_resource_object("window", wid)

    def frame_position(self, wid: int) -> tuple[int, int]:
        win = self._win(wid)
        while True:
            parent = win.query_tree().parent
            if parent.id == self.root.id:
                geo = win.get_geometry()
                return geo.x, geo.y
            win = parent

    def inner_size(self, wid: int) -> tuple[int, int]:
        geo = self._win(wid).get_geometry()
        return geo.width, geo.height

    def net_wm_state(self, wid: int) -> set[str]:
        from Xlib import X
        prop = self._win(wid).get_full_property(self.d.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
        return {self.d.get_atom_name(a) for a in (prop.value if prop else [])}

    def maximized(self, wid: int) -> bool:
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= self.net_wm_state(wid)

    def _to_wm(self, wid: int, message_type: str, data: list[int]) -> None:
        from Xlib import X
        from Xlib.protocol import event
        msg = event.ClientMessage(window=self._win(wid), client_type=self.d.intern_atom(message_type),
                                  data=(32, data + [0] * (5 - len(data))))
        self.root.send_event(msg, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()

    def set_maximized(self, wid: int, on: bool) -> None:
        atoms = [self.d.intern_atom(n) for n in ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")]
        self._to_wm(wid, "_NET_WM_STATE", [1 if on else 0, *atoms, 1])

    def move_resize(self, wid: int, x: int, y: int, width: int, height: int) -> None:
        """As a pager would: _NET_MOVERESIZE_WINDOW with north-west gravity and all four values."""
        flags = 1 | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12)
        self._to_wm(wid, "_NET_MOVERESIZE_WINDOW", [flags, x, y, width, height])

    def iconify(self, wid: int) -> None:
        self._to_wm(wid, "WM_CHANGE_STATE", [3])

    def mapped(self, wid: int) -> bool:
        from Xlib import X
        return self._win(wid).get_attributes().map_state == X.IsViewable


def run_shell(user, client, workdir: Path, timeout: float = 40.0):
    """Start the shell for `user` and wait for its window and the page's load of the app URL."""
    from harness.refapp import APP_URL
    from harness.shell import Shell
    seq = client.last_seq()
    shell = Shell(user.env, workdir).start()
    try:
        shell.wait_for_window(timeout)
        client.wait_for_load(timeout, href=APP_URL, after_seq=seq)
    except BaseException:
        shell.kill()
        raise
    shell.user = user
    return shell
