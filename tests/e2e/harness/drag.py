"""A real drag source on the test desktop, and a drag made with the XTEST pointer.

tests/tools/drag_source.cpp (built with the shell, as moravel-drag-source) shows a small
toolkit window that offers either a text/uri-list or plain text, the way a file manager or an
editor does. xdotool moves the real pointer: press on the source, move in steps onto the target
window, rest there so the target can fetch the drag's data, release.
"""

from __future__ import annotations

import os
import select
import subprocess
import time
from pathlib import Path

from .deadline import wait_until
from .desktop import stop_process
from .shell import shell_binary

SOURCE_TITLE = "moravel drag source"


def drag_source_binary() -> Path:
    value = os.environ.get("MORAVEL_DRAG_SOURCE")
    if value:
        return Path(value)
    # Built beside the shell: <build>/src/moravel and <build>/tests/tools/moravel-drag-source.
    return shell_binary().parents[1] / "tests" / "tools" / "moravel-drag-source"


def xdotool(env: dict, *args: str) -> str:
    result = subprocess.run(["xdotool", *args], env=env, check=True, timeout=15, capture_output=True, text=True)
    return result.stdout


class DragSource:
    """The drag source window: offers `--uris URI...`, `--uri-list BYTES` (a text/uri-list of
    exactly those bytes) or `--text TEXT`."""

    def __init__(self, env: dict, *offer: str) -> None:
        self.env = env
        self.offer = offer
        self.proc: subprocess.Popen | None = None
        self.lines: list[str] = []

    def start(self, timeout: float = 15.0) -> "DragSource":
        binary = drag_source_binary()
        if not binary.exists():
            raise AssertionError(f"the drag source is not built: {binary} (set MORAVEL_DRAG_SOURCE)")
        self.proc = subprocess.Popen([str(binary), *self.offer], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=self.env)
        self._pending = b""
        wait_until(lambda: "ready" in self.read_lines(), timeout, "the drag source to show its window",
                   details=lambda: "\n".join(self.lines))
        self.window = int(wait_until(self._find_window, timeout, f"a window titled {SOURCE_TITLE!r}"))
        return self

    def _find_window(self):
        try:
            out = xdotool(self.env, "search", "--name", f"^{SOURCE_TITLE}$").split()
        except subprocess.CalledProcessError:
            return None
        return out[0] if out else None

    def read_lines(self) -> list[str]:
        assert self.proc is not None and self.proc.stdout is not None
        fd = self.proc.stdout.fileno()
        while select.select([fd], [], [], 0)[0]:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            self._pending += chunk
        *complete, self._pending = self._pending.split(b"\n")
        self.lines.extend(line.decode(errors="replace").strip() for line in complete)
        return self.lines

    def centre(self) -> tuple[int, int]:
        out = xdotool(self.env, "getwindowgeometry", "--shell", str(self.window))
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]) + int(values["WIDTH"]) // 2, int(values["Y"]) + int(values["HEIGHT"]) // 2

    def wait_drag_end(self, timeout: float = 10.0) -> list[str]:
        wait_until(lambda: "drag-end" in self.read_lines(), timeout, "the drag to end at the source",
                   details=lambda: "\n".join(self.lines))
        return self.lines

    def stop(self) -> None:
        if self.proc is not None:
            stop_process(self.proc)
            if self.proc.stdout is not None:
                self.proc.stdout.close()
            self.proc = None


def xtest_drag(env: dict, start: tuple[int, int], end: tuple[int, int], steps: int = 12,
               rest: float = 1.0) -> None:
    """Press at start, move to end in steps, rest there (small moves keep the drop target
    asking for the drag's data), release."""
    xdotool(env, "mousemove", str(start[0]), str(start[1]))
    time.sleep(0.2)
    xdotool(env, "mousedown", "1")
    time.sleep(0.1)
    for i in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * i // steps
        y = start[1] + (end[1] - start[1]) * i // steps
        xdotool(env, "mousemove", str(x), str(y))
        time.sleep(0.05)
    deadline = time.monotonic() + rest
    wiggle = 0
    while time.monotonic() < deadline:
        wiggle = 1 - wiggle
        xdotool(env, "mousemove", str(end[0] + wiggle * 3), str(end[1] + wiggle * 3))
        time.sleep(0.1)
    xdotool(env, "mousemove", str(end[0]), str(end[1]))
    time.sleep(0.2)
    xdotool(env, "mouseup", "1")
