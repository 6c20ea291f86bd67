#!/usr/bin/python3
"""Another X client that holds Ctrl+Alt+Shift+O, as a desktop's own shortcut would.

Grabs the combination on the root window in every Caps Lock / Num Lock state, prints "grabbed"
(or "refused"), then prints "pressed" for every press it receives, until its standard input closes.
"""
import select
import sys

from Xlib import X, XK, display
from Xlib.error import CatchError

d = display.Display()
root = d.screen().root
keycode = d.keysym_to_keycode(XK.string_to_keysym("o"))
mods = X.ControlMask | X.Mod1Mask | X.ShiftMask
trap = CatchError()
for locks in (0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask):
    root.grab_key(keycode, mods | locks, False, X.GrabModeAsync, X.GrabModeAsync, onerror=trap)
d.sync()
print("refused" if trap.get_error() else "grabbed", flush=True)

while True:
    while d.pending_events():
        ev = d.next_event()
        if ev.type == X.KeyPress and ev.detail == keycode:
            print("pressed", flush=True)
    ready, _, _ = select.select([d.fileno(), sys.stdin], [], [], 1.0)
    if sys.stdin in ready and not sys.stdin.readline():
        break
d.close()
