"""A private Wayland compositor for the tests: Debian's weston on its headless backend.

It draws nowhere and takes no input; it gives the shell a real Wayland display (xdg-shell,
configure events, output geometry) on a socket in a runtime directory of its own.
"""

from __future__ import annotations

import os
import random
import subprocess
from pathlib import Path

from .deadline import wait_until
from .desktop import stop_process

OUTPUT = ("1600", "1200")


class Compositor:
    def __init__(self, workdir: Path) -> None:
        self.workdir = workdir
        self.runtime_dir = workdir / "runtime"
        self.socket = f"wayland-moravel-{os.getpid()}-{random.randrange(1 << 30)}"
        self.log = workdir / "weston.log"
        self.proc: subprocess.Popen | None = None

    def start(self, base_env: dict) -> "Compositor":
        self.workdir.mkdir(parents=True, exist_ok=True)
        self.runtime_dir.mkdir(mode=0o700, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        env = {k: v for k, v in base_env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = str(self.runtime_dir)
        with open(self.log, "wb") as out:
            self.proc = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", f"--socket={self.socket}", "--no-config",
                 "--idle-time=0", f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}"],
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
        wayland = {k: v for k, v in env.items() if k not in ("DISPLAY", "XAUTHORITY")}
        wayland.update({
            "WAYLAND_DISPLAY": self.socket,
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "GDK_BACKEND": "wayland",
            "XDG_SESSION_TYPE": "wayland",
        })
        return wayland

    def alive(self) -> bool:
        return self.proc is not None and self.proc.poll() is None

    def stop(self) -> None:
        stop_process(self.proc)
