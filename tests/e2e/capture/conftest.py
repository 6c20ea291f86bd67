"""Fixtures for the capture tests: another application to hold the focus, and another X client
that holds the capture combination."""

from __future__ import annotations

import select
import subprocess
import sys
import time
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "menu"))

from harness.deadline import wait_until  # noqa: E402
from harness.desktop import stop_process  # noqa: E402
from menu_driver import X11, activate, wait_active  # noqa: E402

OTHER_TITLE = "Another application"


class OtherApplication:
    """An xmessage window: an ordinary X client that can hold the focus."""

    def __init__(self, env: dict) -> None:
        self.env = env
        self.proc = subprocess.Popen(["xmessage", "-title", OTHER_TITLE, "-geometry", "300x100+20+20",
                                      "Somebody else's window"], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = wait_until(self._find, 15, f"the {OTHER_TITLE!r} window", interval=0.1)

    def _find(self):
        with X11(self.env) as x:
            prop = x.root.get_full_property(x.atom("_NET_CLIENT_LIST"), 0)
            for wid in (prop.value if prop else []):
                if x.title(wid) == OTHER_TITLE:
                    return wid
        return None

    def focus(self) -> None:
        activate(self.env, self.window)
        wait_active(self.env, self.window)

    def stop(self) -> None:
        stop_process(self.proc)


@pytest.fixture
def other_app(desktop, user_env):
    other = OtherApplication(user_env.env)
    yield other
    other.stop()


class KeyGrabber:
    def __init__(self, env: dict) -> None:
        self.proc = subprocess.Popen(["/usr/bin/python3", str(HERE / "key_grabber.py")], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines: list[str] = []
        first = self.next_line(10)
        assert first == "grabbed", f"the grabbing client could not take the combination: {first!r}"

    def next_line(self, timeout: float) -> str | None:
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            return None
        line = self.proc.stdout.readline().strip()
        self.lines.append(line)
        return line

    def presses(self, settle: float = 1.0) -> int:
        deadline = time.monotonic() + settle
        while time.monotonic() < deadline:
            self.next_line(max(0.0, deadline - time.monotonic()))
        return self.lines.count("pressed")

    def stop(self) -> None:
        if self.proc.stdin:
            self.proc.stdin.close()
        stop_process(self.proc)


@pytest.fixture
def key_grabber(desktop, user_env):
    grabber = KeyGrabber(user_env.env)
    yield grabber
    grabber.stop()
