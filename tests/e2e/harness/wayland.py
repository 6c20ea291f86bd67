"""A private Wayland compositor for the tests: Debian's weston, on its headless backend by default.

It gives the shell a real Wayland display (xdg-shell, configure events, output geometry) on a
socket in a runtime directory of its own. The headless backend draws nowhere and takes no input;
the X11 backend draws into a window on the test desktop's display, and keys typed into that window
reach the focused Wayland client.
"""

from __future__ import annotations

import os
import random
import subprocess
from pathlib import Path

from .deadline import wait_until
from .desktop import stop_process

OUTPUT = ("1600", "1200")


def wayland_client_env(env: dict, socket: str, runtime_dir: Path, **extra: str) -> dict:
    """env for a GTK client of one compositor only: its socket, and no X display to fall back on."""
    wayland = {k: v for k, v in env.items() if k not in ("DISPLAY", "XAUTHORITY")}
    wayland.update({
        "WAYLAND_DISPLAY": socket,
        "XDG_RUNTIME_DIR": str(runtime_dir),
        "GDK_BACKEND": "wayland",
        "XDG_SESSION_TYPE": "wayland",
        **extra,
    })
    return wayland


class Compositor:
    def __init__(self, workdir: Path, backend: str = "headless", output: tuple[str, str] = OUTPUT,
                 scale: int = 1) -> None:
        self.workdir = workdir
        self.backend = backend
        self.output = output  # logical pixels: the output has scale times as many device pixels
        self.scale = scale
        self.runtime_dir = workdir / "runtime"
        self.socket = f"wayland-moravel-{os.getpid()}-{random.randrange(1 << 30)}"
        self.log = workdir / "weston.log"
        self.proc: subprocess.Popen | None = None

    def start(self, base_env: dict) -> "Compositor":
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.runtime_dir.mkdir(mode=0o700, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        drop = ("WAYLAND_DISPLAY",) if self.backend == "x11" else ("DISPLAY", "WAYLAND_DISPLAY")
        env = {k: v for k, v in base_env.items() if k not in drop}
        env["XDG_RUNTIME_DIR"] = str(self.runtime_dir)
        with open(self.log, "wb") as out:
            self.proc = subprocess.Popen(
                ["weston", f"--backend={self.backend}-backend.so", f"--socket={self.socket}", "--no-config",
                 "--idle-time=0", f"--width={self.output[0]}", f"--height={self.output[1]}",
                 *([f"--scale={self.scale}"] if self.scale != 1 else [])],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=env)
        socket = self.runtime_dir / self.socket
        try:
            wait_until(lambda: self.proc.poll() is not None or socket.exists(), 20, "weston's socket",
                       interval=0.05)
        except BaseException:
            self.stop()
            raise
        if self.proc.poll() is not None:
            raise RuntimeError(f"weston exited with {self.proc.returncode}: {self.log.read_text()[-2000:]}")
        return self

    def client_env(self, env: dict) -> dict:
        """env for a GTK client of this compositor only: no X display to fall back on."""
        return wayland_client_env(env, self.socket, self.runtime_dir)

    def x_window(self, env: dict) -> int:
        """The window an X11-backend compositor draws into on env's display."""
        from Xlib import X, display as xdisplay
        d = xdisplay.Display(env["DISPLAY"])
        try:
            clients = d.screen().root.get_full_property(d.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
            net_name, utf8 = d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING")
            for wid in (clients.value if clients else []):
                name = d.create_resource_object("window", wid).get_full_property(net_name, utf8)
                if name and name.value.decode().startswith("Weston Compositor"):
                    return wid
            raise RuntimeError(f"no compositor window on {env['DISPLAY']}")
        finally:
            d.close()

    def alive(self) -> bool:
        return self.proc is not None and self.proc.poll() is None

    def stop(self) -> None:
        stop_process(self.proc)
