"""Drives the real shell binary on the test desktop."""

from __future__ import annotations

import os
import re
import signal
import subprocess
import time
from pathlib import Path

from .deadline import WaitTimeout, wait_until

REPO = Path(__file__).resolve().parents[3]
DEFAULT_BIN = REPO / "build" / "dev" / "src" / "moravel"
APP_ID = os.environ.get("MORAVEL_APP_ID", "app.moravel.Moravel.Devel")
WINDOW_TITLE = "Moravel"


def shell_binary() -> Path:
    value = os.environ.get("MORAVEL_BIN")
    if not value:
        return DEFAULT_BIN
    path = Path(value)
    return path if path.is_absolute() else REPO / path


def log_line_re(level: str, target: str, message: str) -> str:
    """Regex for one log line: [date][time][LEVEL][target] message, message matched literally."""
    return (r"^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]"
            + re.escape(f"[{level}][{target}] {message}") + "$")


def windows_of(env: dict, pid: int) -> list[tuple[int, str]]:
    """(window id, title) of every managed top-level window that process pid owns."""
    from Xlib import X
    from Xlib import display as xdisplay
    from Xlib.error import XError
    d = xdisplay.Display(env["DISPLAY"])
    try:
        root = d.screen().root
        client_list = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        net_name = d.intern_atom("_NET_WM_NAME")
        utf8 = d.intern_atom("UTF8_STRING")
        net_pid = d.intern_atom("_NET_WM_PID")
        found = []
        for wid in (client_list.value if client_list else []):
            win = d.create_resource_object("window", wid)
            try:
                owner = win.get_full_property(net_pid, X.AnyPropertyType)
                name = win.get_full_property(net_name, utf8)
                title = name.value.decode() if name else (win.get_wm_name() or "")
            except XError:
                continue  # the window went away while we looked
            if owner and owner.value and owner.value[0] == pid:
                found.append((wid, title))
        return found
    finally:
        d.close()


class Shell:
    def __init__(self, env: dict, workdir: Path, binary: Path | None = None) -> None:
        self.env = dict(env)
        self.workdir = workdir
        self.binary = binary or shell_binary()
        self.stdout_path = workdir / "shell.stdout"
        self.stderr_path = workdir / "shell.stderr"
        self.log_path = Path(env["XDG_DATA_HOME"]) / APP_ID / "logs" / "Moravel.log"
        self.proc: subprocess.Popen | None = None
        self.started_at = 0.0
        self.window: int | None = None

    # -- process ----------------------------------------------------------------------------

    def start(self) -> "Shell":
        self.workdir.mkdir(parents=True, exist_ok=True)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            # A session of its own, so that teardown can also reach the web processes it starts.
            self.proc = subprocess.Popen([str(self.binary)], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                         env=self.env, cwd=self.workdir, start_new_session=True)
        self.started_at = time.monotonic()
        return self

    @property
    def pid(self) -> int:
        assert self.proc is not None
        return self.proc.pid

    def alive(self) -> bool:
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout: float) -> int:
        """Wait for the shell to exit; return its status (negative: killed by that signal)."""
        assert self.proc is not None
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"the shell did not exit within {timeout:.1f}s\n{self.describe()}") from None

    def kill(self) -> None:
        """Stop the shell and whatever it started in its session. Safe to call twice."""
        if self.proc is None:
            return
        pgid = self.proc.pid
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        # Web content and network helpers normally follow their parent; make sure.
        try:
            os.killpg(pgid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    # -- output -----------------------------------------------------------------------------

    def log_text(self) -> str:
        try:
            return self.log_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def stdout_text(self) -> str:
        try:
            return self.stdout_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def stderr_text(self) -> str:
        try:
            return self.stderr_path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def describe(self, lines: int = 25) -> str:
        def tail(text: str) -> str:
            return "\n    ".join(text.splitlines()[-lines:]) or "(empty)"
        state = "running" if self.alive() else f"exited with {self.proc.returncode if self.proc else None}"
        return (f"shell {self.binary} is {state}\n"
                f"  log file {self.log_path}:\n    {tail(self.log_text())}\n"
                f"  stdout:\n    {tail(self.stdout_text())}\n"
                f"  stderr:\n    {tail(self.stderr_text())}")

    def log_matches(self, pattern: str, start: int = 0) -> list[re.Match]:
        """Every match of pattern (multi-line) in the log file from character offset start."""
        return list(re.finditer(pattern, self.log_text()[start:], re.MULTILINE))

    def log_size(self) -> int:
        return len(self.log_text())

    def wait_for_log(self, pattern: str, timeout: float = 10.0, start: int = 0) -> re.Match:
        """Wait for a line of the log file that matches pattern (a multi-line regex)."""
        def check():
            found = self.log_matches(pattern, start)
            if found:
                return found[0]
            if not self.alive():
                # One last look: the line may have been written just before the exit.
                found = self.log_matches(pattern, start)
                if found:
                    return found[0]
                raise WaitTimeout(f"the shell exited before logging /{pattern}/\n{self.describe()}")
            return None
        return wait_until(check, timeout, f"log line /{pattern}/", interval=0.05, details=self.describe)

    # -- window -----------------------------------------------------------------------------

    def _x(self):
        from Xlib import display as xdisplay
        return xdisplay.Display(self.env["DISPLAY"])

    def find_windows(self) -> list[int]:
        """Managed top-level windows of this process titled like the shell's window."""
        return [wid for wid, title in windows_of(self.env, self.pid) if title == WINDOW_TITLE]

    def wait_for_window(self, timeout: float = 30.0) -> int:
        def check():
            if not self.alive():
                raise WaitTimeout(f"the shell exited before showing its window\n{self.describe()}")
            wins = self.find_windows()
            return wins[0] if wins else None
        self.window = wait_until(check, timeout, f"a managed window titled {WINDOW_TITLE!r}",
                                 interval=0.1, details=self.describe)
        return self.window

    def current_window(self) -> int:
        """The shell's managed window as of now. Toolkits may replace a window's X resource
        (for example to change its visual), so actions look it up afresh rather than trusting the
        id seen at start-up."""
        wins = self.find_windows()
        if not wins:
            raise WaitTimeout(f"the shell has no managed window titled {WINDOW_TITLE!r}\n{self.describe()}")
        self.window = wins[0]
        return self.window

    @staticmethod
    def _send(d, win, msg, mask) -> None:
        from Xlib import error
        catch = error.CatchError()
        win.send_event(msg, event_mask=mask, propagate=False, onerror=catch)
        d.sync()
        if catch.get_error():
            raise AssertionError(f"sending {msg.__class__.__name__} failed: {catch.get_error()}")

    def window_geometry(self) -> tuple[int, int, int, int]:
        """x, y, width, height of the client window in root coordinates."""
        wid = self.current_window()
        d = self._x()
        try:
            win = d.create_resource_object("window", wid)
            geo = win.get_geometry()
            pos = win.translate_coords(d.screen().root, 0, 0)
            return (-pos.x, -pos.y, geo.width, geo.height)
        finally:
            d.close()

    def close_via_wm(self) -> None:
        """Ask the window to close the way a window manager's close button does: a
        WM_DELETE_WINDOW client message under the WM_PROTOCOLS protocol."""
        from Xlib import X
        from Xlib.protocol import event
        wid = self.current_window()
        d = self._x()
        try:
            win = d.create_resource_object("window", wid)
            protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            msg = event.ClientMessage(window=win, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            self._send(d, win, msg, X.NoEventMask)
        finally:
            d.close()

    def close_via_net_close(self) -> None:
        """Ask the window manager to close the window (_NET_CLOSE_WINDOW to the root window, as
        a pager or task bar does); the window manager then asks the window itself."""
        from Xlib import X
        from Xlib.protocol import event
        wid = self.current_window()
        d = self._x()
        try:
            root = d.screen().root
            win = d.create_resource_object("window", wid)
            msg = event.ClientMessage(window=win, client_type=d.intern_atom("_NET_CLOSE_WINDOW"),
                                      data=(32, [X.CurrentTime, 2, 0, 0, 0]))
            self._send(d, root, msg, X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        finally:
            d.close()

    def key(self, combo: str) -> None:
        """Focus the window and type a key combination (xdotool syntax, e.g. ctrl+q)."""
        wid = self.current_window()
        subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], env=self.env,
                       check=True, timeout=10, capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", combo], env=self.env,
                       check=True, timeout=10, capture_output=True)

    def screenshot(self, path: Path) -> Path:
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True, timeout=30,
                       capture_output=True)
        return path


def shell_for_test(shell_class, user_env, workdir: Path, node):
    """A fixture body: a shell of `shell_class` for the test to start, killed afterwards, with its
    output added to the report of a failed test."""
    sh = shell_class(user_env.env, workdir)
    sh.user = user_env
    yield sh
    if sh.proc is not None:
        rep = getattr(node, "rep_call", None)
        if rep is not None and rep.failed:
            node.add_report_section("teardown", "shell", sh.describe(60))
        sh.kill()
