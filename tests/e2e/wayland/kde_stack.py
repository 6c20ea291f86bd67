"""The pieces of a KDE Plasma 5.27 Wayland session that hold global shortcuts, as Debian 12 ships
them, on the test desktop's private bus:

- kwin_wayland on its virtual (headless) backend, which serves the shortcut registry
  (org.kde.kglobalaccel) itself and, with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, lets a test client
  press keys through its fake-input protocol (tests/tools/kwin_keys.cpp);
- xdg-desktop-portal-kde, the desktop's GlobalShortcuts backend;
- xdg-desktop-portal, the portal itself, with XDG_CURRENT_DESKTOP=KDE.

kwin_wayland carries a file capability that a container may refuse to grant ("Operation not
permitted" at exec); a copy of the binary has none and runs. Whatever the portal backend hands
to xdg-open (it opens the desktop's shortcut settings on each BindShortcuts) is recorded instead
of opened. Nothing here sees the machine's own display, bus or desktop files.
"""

from __future__ import annotations

import glob
import os
import random
import shlex
import shutil
import stat
import subprocess
import threading
from pathlib import Path

from harness.bus import name_has_owner
from harness.deadline import wait_until
from harness.desktop import stop_process
from harness.shell import shell_binary
from harness.wayland import wayland_client_env

KWIN = Path("/usr/bin/kwin_wayland")
PORTAL = Path("/usr/libexec/xdg-desktop-portal")
OUTPUT = ("1280", "800")
PORTAL_NAME = "org.freedesktop.portal.Desktop"
BACKEND_NAME = "org.freedesktop.impl.portal.desktop.kde"
KGLOBALACCEL_NAME = "org.kde.kglobalaccel"

# Evdev key codes: Left Control, Left Alt, Left Shift, O.
CAPTURE_KEYS = (29, 56, 42, 24)


def portal_backend() -> Path:
    found = sorted(glob.glob("/usr/lib/*/libexec/xdg-desktop-portal-kde"))
    if not found:
        raise RuntimeError("xdg-desktop-portal-kde is not installed (scripts/install-deps.sh test)")
    return Path(found[0])


class KdeStack:
    """The stack; with_portals=False starts kwin alone, for tests that bring a portal of their own."""

    def __init__(self, workdir: Path, with_portals: bool = True) -> None:
        self.workdir = workdir
        self.with_portals = with_portals
        self.runtime_dir = workdir / "runtime"
        self.home = workdir / "home"
        self.bin = workdir / "bin"
        self.opened_file = workdir / "opened-urls.txt"
        self.socket = f"wayland-kde-{os.getpid()}-{random.randrange(1 << 30)}"
        self.procs: list[tuple[str, subprocess.Popen, Path]] = []
        self.bus_address = ""

    # -- start and stop ---------------------------------------------------------------------

    def start(self, base_env: dict) -> "KdeStack":
        for path in (self.runtime_dir, self.home, self.bin):
            path.mkdir(parents=True, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)
        self.bus_address = base_env["DBUS_SESSION_BUS_ADDRESS"]
        kwin = self.bin / "kwin_wayland"
        shutil.copyfile(KWIN, kwin)  # contents and mode only: no file capability
        kwin.chmod(0o755)
        self._install_url_recorder()
        env = self.session_env(base_env)
        try:
            self._spawn("kwin", [str(kwin), "--virtual", f"--socket={self.socket}", "--no-lockscreen",
                                 "--no-kactivities", f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}"],
                        dict(env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1"))
            socket = self.runtime_dir / self.socket
            self._wait("kwin's socket and shortcut registry",
                       lambda: socket.exists() and name_has_owner(self.bus_address, KGLOBALACCEL_NAME))
            if not self.with_portals:
                return self
            backend_env = dict(env, WAYLAND_DISPLAY=self.socket, QT_QPA_PLATFORM="wayland",
                               PATH=f"{self.bin}:{env.get('PATH', '/usr/bin:/bin')}")
            self._spawn("portal-kde", [str(portal_backend())], backend_env)
            self._wait("the KDE portal backend", lambda: name_has_owner(self.bus_address, BACKEND_NAME))
            self._spawn("portal", [str(PORTAL)], env)
            self._wait("the desktop portal", lambda: name_has_owner(self.bus_address, PORTAL_NAME))
        except BaseException:
            self.stop()
            raise
        return self

    def session_env(self, base_env: dict) -> dict:
        """The environment of the desktop's own processes: no X display, its own HOME."""
        drop = ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "GDK_BACKEND", "BROWSER")
        env = {k: v for k, v in base_env.items() if k not in drop}
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "XDG_CURRENT_DESKTOP": "KDE",
            "XDG_SESSION_TYPE": "wayland",
        })
        return env

    def _install_url_recorder(self) -> None:
        script = self.bin / "xdg-open"
        # One write per call; O_APPEND keeps lines whole.
        script.write_text("#!/bin/sh\nprintf '%s\\n' \"$*\" >> " + shlex.quote(str(self.opened_file)) + "\n")
        script.chmod(script.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)

    def _spawn(self, name: str, argv: list[str], env: dict) -> None:
        log = self.workdir / f"{name}.log"
        with open(log, "wb") as out:
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=env)
        self.procs.append((name, proc, log))

    def _wait(self, what: str, ready) -> None:
        def check():
            for name, proc, log in self.procs:
                if proc.poll() is not None:
                    raise RuntimeError(f"{name} exited with {proc.returncode}: {log.read_text()[-2000:]}")
            return ready()
        wait_until(check, 60, what, interval=0.1)

    def alive(self) -> bool:
        return bool(self.procs) and all(proc.poll() is None for _, proc, _ in self.procs)

    def describe(self) -> str:
        return "\n".join(f"{name} ({'running' if proc.poll() is None else proc.returncode}), log {log}"
                         for name, proc, log in self.procs)

    def stop(self) -> None:
        for _, proc, _ in reversed(self.procs):
            stop_process(proc)
        self.procs.clear()

    # -- for clients ------------------------------------------------------------------------

    def client_env(self, env: dict) -> dict:
        """env for a GTK client of this desktop only: no X display to fall back on."""
        return wayland_client_env(env, self.socket, self.runtime_dir, XDG_CURRENT_DESKTOP="KDE")

    def opened_urls(self) -> list[str]:
        try:
            return [line for line in self.opened_file.read_text().split("\n") if line]
        except FileNotFoundError:
            return []


def key_presser_binary() -> Path:
    # Built beside the shell: <build>/src/moravel and <build>/tests/tools/moravel-kwin-keys.
    return shell_binary().parents[1] / "tests" / "tools" / "moravel-kwin-keys"


class KeyPresser:
    """A window of its own on the KDE compositor that takes the focus, and keys pressed through
    the compositor's fake input (see tests/tools/kwin_keys.cpp)."""

    def __init__(self, env: dict, workdir: Path) -> None:
        self.lines: list[str] = []
        self._lock = threading.Lock()
        self.stderr_path = workdir / "key-presser.stderr"
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([str(key_presser_binary())], env=env, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=err, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self) -> None:
        for line in self.proc.stdout:
            with self._lock:
                self.lines.append(line.strip())

    def seen(self) -> list[str]:
        with self._lock:
            return list(self.lines)

    def wait_line(self, line: str, timeout: float) -> None:
        def check():
            if line in self.seen():
                return True
            if self.proc.poll() is not None:
                raise RuntimeError(f"the key presser exited with {self.proc.returncode}: "
                                   f"{self.stderr_path.read_text()[-2000:]}")
            return False
        wait_until(check, timeout, f"{line!r} from the key presser", interval=0.05,
                   details=lambda: f"it said {self.seen()}")

    def press(self, codes, timeout: float = 20.0) -> list[str]:
        """Presses the keys; returns what the presser had said by the time it sent them."""
        done = self.seen().count("pressed") + 1
        self.proc.stdin.write("press " + " ".join(str(c) for c in codes) + "\n")
        self.proc.stdin.flush()
        wait_until(lambda: self.seen().count("pressed") >= done, timeout, "the key presser to press",
                   details=lambda: f"it said {self.seen()}")
        return self.seen()

    def stop(self) -> None:
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
            except (BrokenPipeError, OSError):
                pass
        stop_process(self.proc)
