"""A private test desktop: an Xvfb display, openbox as window manager, a session bus and the
settings service that every GNOME-style desktop runs on it (dconf).

Built for a machine with no display and no bus of its own. The environment for the programs under
test is returned as a dict; the caller's own os.environ is left alone.
"""

from __future__ import annotations

import os
import random
import select
import signal
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

from .bus import name_has_owner
from .deadline import wait_until

SCREEN = "1600x1200x24"

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus>
    <focusNew>yes</focusNew>
    <followMouse>no</followMouse>
  </focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""

# A session bus with nothing activatable: a test that needs a service (a notification server, a
# portal) starts it itself, and nothing on the bus starts behind the tests' backs. The desktop
# starts the settings service itself, as a real session has it.
DCONF_SERVICE = "/usr/libexec/dconf-service"
DCONF_NAME = "ca.desrt.dconf"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# Variables of the caller's own desktop that must not reach the programs under test.
SCRUBBED = (
    "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "SESSION_MANAGER",
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
    "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
    "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_MENU_PREFIX", "XDG_SESSION_ID", "XDG_SESSION_CLASS",
    "XDG_SEAT", "XDG_VTNR", "BROWSER", "GSETTINGS_SCHEMA_DIR", "GSETTINGS_BACKEND", "GIO_EXTRA_MODULES",
    "GTK_THEME", "GTK_PATH", "GTK_DATA_PREFIX", "GTK_EXE_PREFIX", "GTK_IM_MODULE", "GTK_USE_PORTAL",
    "GDK_SCALE", "GDK_DPI_SCALE", "GDK_BACKEND",
    "GTK_MODULES", "GIO_LAUNCHED_DESKTOP_FILE", "GIO_LAUNCHED_DESKTOP_FILE_PID",
    "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
    "no_proxy", "NO_PROXY", "APPIMAGE", "APPDIR", "PYTEST_CURRENT_TEST",
)


# What the programs under test may see of the machine's shared data: icons, themes, settings
# schemas, the MIME database and spelling dictionaries. Desktop files (applications/) are left
# out on purpose, so that the only handlers a test sees are the ones it registers itself. Fonts
# are not linked: fontconfig finds /usr/share/fonts by itself, and through a new path it would
# scan every font again at each session's first start.
SYSTEM_DATA = ("icons", "pixmaps", "themes", "glib-2.0", "mime", "gtk-3.0", "hunspell", "myspell",
               "enchant-2", "aspell", "dict", "dictionaries-common", "X11", "locale")
SYSTEM_DATA_ROOTS = (Path("/usr/local/share"), Path("/usr/share"))


def make_system_dirs(root: Path) -> tuple[Path, Path]:
    """Private XDG_DATA_DIRS and XDG_CONFIG_DIRS under root: links to SYSTEM_DATA, no config."""
    data, config = root / "data", root / "config"
    config.mkdir(parents=True, exist_ok=True)
    for index, system in enumerate(SYSTEM_DATA_ROOTS):
        share = data / str(index)
        share.mkdir(parents=True, exist_ok=True)
        for name in SYSTEM_DATA:
            link = share / name
            if (system / name).exists() and not link.is_symlink():
                link.symlink_to(system / name)
    return data, config


def _read_line_from_fd(fd: int, timeout: float, what: str) -> str:
    deadline = time.monotonic() + timeout
    buf = b""
    while b"\n" not in buf:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"{what} did not report in {timeout:.0f}s (got {buf!r})")
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        chunk = os.read(fd, 256)
        if not chunk:
            raise RuntimeError(f"{what} exited before reporting (got {buf!r})")
        buf += chunk
    return buf.split(b"\n", 1)[0].decode().strip()


def stop_process(proc: subprocess.Popen | None, grace: float = 3.0) -> None:
    """SIGTERM, then SIGKILL after grace seconds; only the given process."""
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(5)


@dataclass
class Desktop:
    workdir: Path
    screen: str = SCREEN  # WIDTHxHEIGHTxDEPTH of the one screen
    # Without one, windows stand exactly where their programs ask, undecorated and unclamped.
    window_manager: bool = True
    display: str = ""
    bus_address: str = ""
    procs: list = field(default_factory=list)
    logs: dict = field(default_factory=dict)

    def base_env(self) -> dict:
        env = {k: v for k, v in os.environ.items() if k not in SCRUBBED}
        data, config = make_system_dirs(self.workdir / "system")
        env.update({
            "DISPLAY": self.display,
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "XDG_DATA_DIRS": ":".join(str(data / str(i)) for i in range(len(SYSTEM_DATA_ROOTS))),
            "XDG_CONFIG_DIRS": str(config),
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
        })
        return env

    # -- start and stop ---------------------------------------------------------------------

    def start(self) -> "Desktop":
        self.workdir.mkdir(parents=True, exist_ok=True)
        try:
            self._start_xvfb()
            self._start_bus()
            self._start_settings()
            if self.window_manager:
                self._start_wm()
        except BaseException:
            self.stop()
            raise
        return self

    def _spawn(self, name: str, argv: list[str], env: dict | None = None, pass_fds=()) -> subprocess.Popen:
        log = self.workdir / f"{name}.log"
        self.logs[name] = log
        with open(log, "wb") as out:
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                    env=env, pass_fds=pass_fds, close_fds=True)
        self.procs.append((name, proc))
        return proc

    def _start_xvfb(self) -> None:
        # An explicit display number rather than -displayfd: only then does Xvfb take the
        # /tmp/.X<n>-lock file, and that lock is what keeps two test desktops in different network
        # namespaces (which do not see each other's abstract X sockets) from sharing a number and
        # replacing each other's /tmp/.X11-unix socket.
        rng = random.Random()
        tried = []
        for _ in range(12):
            number = rng.randrange(200, 1000)
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            tried.append(number)
            proc = self._spawn("xvfb", ["Xvfb", f":{number}", "-screen", "0", self.screen,
                                        "-nolisten", "tcp", "-noreset", "-dpi", "96"])
            display = f":{number}"
            wait_until(lambda: proc.poll() is not None or self._display_answers(display), 20,
                       f"Xvfb on {display}", interval=0.05)
            if proc.poll() is None:
                self.display = display
                return
            self.procs.remove(("xvfb", proc))  # lost the race for this number; try another
        raise RuntimeError(f"could not start Xvfb on any of the displays {tried}: "
                           f"{self.logs['xvfb'].read_text()[-1000:] if 'xvfb' in self.logs else ''}")

    @staticmethod
    def _display_answers(display: str) -> bool:
        from Xlib import display as xdisplay
        from Xlib.error import DisplayError
        try:
            xdisplay.Display(display).close()
        except (DisplayError, OSError):
            return False
        return True

    def _start_bus(self) -> None:
        busdir = self.workdir / "bus"
        busdir.mkdir(exist_ok=True)
        conf = self.workdir / "session-bus.conf"
        conf.write_text(BUS_CONFIG.format(dir=busdir))
        rfd, wfd = os.pipe()
        try:
            self._spawn("dbus", ["dbus-daemon", f"--config-file={conf}", "--nofork", "--nopidfile",
                                 f"--print-address={wfd}"], pass_fds=(wfd,))
            os.close(wfd)
            wfd = -1
            self.bus_address = _read_line_from_fd(rfd, 20, "dbus-daemon")
        finally:
            os.close(rfd)
            if wfd >= 0:
                os.close(wfd)

    def _start_settings(self) -> None:
        """dconf's service, without which GTK's settings writes (the file chooser's, say) fail
        with a warning each, and those warnings are lines of the shell's log. Its database and
        runtime files stay in the desktop's own folder."""
        home = self.workdir / "settings-home"
        runtime = self.workdir / "settings-runtime"
        home.mkdir(exist_ok=True)
        runtime.mkdir(mode=0o700, exist_ok=True)
        env = self.base_env()
        env.update({"HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"),
                    "XDG_RUNTIME_DIR": str(runtime)})
        proc = self._spawn("dconf", [DCONF_SERVICE], env=env)
        wait_until(lambda: proc.poll() is not None or name_has_owner(self.bus_address, DCONF_NAME), 20,
                   "the settings service on the bus")
        if proc.poll() is not None:
            raise RuntimeError(f"dconf-service exited with {proc.returncode}: {self.logs['dconf'].read_text()[-2000:]}")

    def _start_wm(self) -> None:
        rc = self.workdir / "openbox-rc.xml"
        rc.write_text(OPENBOX_RC)
        home = self.workdir / "wm-home"
        home.mkdir(exist_ok=True)
        env = self.base_env()
        env["HOME"] = str(home)
        env["XDG_CONFIG_HOME"] = str(home / ".config")
        proc = self._spawn("openbox", ["openbox", "--config-file", str(rc), "--sm-disable"], env=env)
        wait_until(lambda: proc.poll() is not None or self.wm_running(), 20, "openbox to manage the screen")
        if proc.poll() is not None:
            raise RuntimeError(f"openbox exited with {proc.returncode}: {self.logs['openbox'].read_text()[-2000:]}")

    def wm_running(self) -> bool:
        from Xlib import X, display as xdisplay
        d = xdisplay.Display(self.display)
        try:
            atom = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
            prop = d.screen().root.get_full_property(atom, X.AnyPropertyType)
            return bool(prop and prop.value)
        finally:
            d.close()

    def stop(self) -> None:
        # Window manager first, then the bus, then the display that everything draws on.
        for name, proc in reversed(self.procs):
            stop_process(proc)
        self.procs.clear()

    def check_alive(self) -> None:
        for name, proc in self.procs:
            if proc.poll() is not None:
                raise RuntimeError(f"test desktop component {name} died with status {proc.returncode}; "
                                   f"see {self.logs[name]}")
