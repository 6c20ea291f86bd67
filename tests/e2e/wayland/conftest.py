"""Fixtures for the shell in a Wayland session: weston's headless compositor beside the test
desktop, and shells that see only that compositor (no X display to fall back on)."""

from __future__ import annotations

import signal
import subprocess
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from harness.deadline import wait_until  # noqa: E402
from harness.desktop import stop_process  # noqa: E402
from harness.refapp import APP_URL  # noqa: E402
from harness.shell import Shell, shell_binary  # noqa: E402
from harness.wayland import Compositor  # noqa: E402

START_TIMEOUT = 40.0


@pytest.fixture(scope="module")
def compositor(desktop, tmp_path_factory):
    comp = Compositor(tmp_path_factory.mktemp("weston")).start(desktop.base_env())
    yield comp
    comp.stop()


class WaylandShell(Shell):
    """The shell on the compositor. Window actions of the X11 harness do not apply; a quit is
    the termination signal, which the shell turns into a flushed quit."""

    def quit(self) -> None:
        assert self.proc is not None
        self.proc.send_signal(signal.SIGTERM)


@pytest.fixture
def wayland_env(compositor, user_env):
    return compositor.client_env(user_env.env)


@pytest.fixture(scope="module")
def input_compositor(desktop, tmp_path_factory):
    """weston on its X11 backend: a window on the test desktop's display, so that keys typed into
    it with XTEST reach the shell as Wayland keyboard input."""
    comp = Compositor(tmp_path_factory.mktemp("weston-x11"), backend="x11").start(desktop.base_env())
    yield comp
    comp.stop()


@pytest.fixture
def start_wayland_shell_on(app, user_env, tmp_path, request):
    """Starts shells on a compositor and waits for each one's page; all are stopped at the end."""
    if not shell_binary().exists():
        pytest.skip(f"shell binary not built: {shell_binary()}")
    started = []  # (shell, its compositor)

    def start(compositor, env: dict | None = None) -> WaylandShell:
        shell = WaylandShell(env or compositor.client_env(user_env.env), tmp_path / f"shell{len(started) + 1}")
        started.append((shell, compositor))
        seq = app.last_seq()
        shell.start()
        shell.home_load = app.wait_for_load(START_TIMEOUT, href=APP_URL, after_seq=seq)
        return shell

    yield start
    for shell, _ in started:
        if request.node.rep_call.failed if hasattr(request.node, "rep_call") else False:
            request.node.add_report_section("teardown", "shell", shell.describe(60))
        shell.kill()
    for compositor in {id(c): c for _, c in started}.values():
        assert compositor.alive(), f"weston died; see {compositor.log}"

@pytest.fixture
def start_wayland_shell(compositor, start_wayland_shell_on):
    """Starts shells on the headless compositor."""
    return lambda env=None: start_wayland_shell_on(compositor, env)


class FakePortal:
    def __init__(self, env: dict, mode: str, record: Path) -> None:
        self.record_file = record
        self.env = env
        self.proc = subprocess.Popen(["/usr/bin/python3", str(HERE / "fake_portal.py"), mode, str(record)],
                                     env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        assert line == "ready", f"the fake portal did not start: {line!r}"

    def calls(self, name: str | None = None) -> list[dict]:
        import json
        try:
            lines = self.record_file.read_text().splitlines()
        except FileNotFoundError:
            return []
        entries = [json.loads(line) for line in lines]
        return [e for e in entries if name is None or e["call"] == name]

    def wait_call(self, name: str, timeout: float = 10.0) -> dict:
        return wait_until(lambda: (self.calls(name) or [None])[-1], timeout, f"a {name} call on the fake portal")

    def wait_response(self, call: dict, timeout: float = 10.0) -> dict:
        """Waits until the portal has sent the Response to `call` (a recorded request)."""
        return wait_until(lambda: next((c for c in self.calls("Response") if c["path"] == call["request"]), None),
                          timeout, f"the Response to {call['call']}")

    def activate(self, token: str) -> None:
        self._test_call("Activate", token)

    def release(self) -> None:
        self._test_call("Release")

    def _test_call(self, method: str, *args: str) -> None:
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                        "--object-path", "/org/freedesktop/portal/desktop",
                        "--method", f"org.moravel.test.FakePortal.{method}", *args],
                       env=self.env, check=True, timeout=10, capture_output=True)

    def stop(self) -> None:
        stop_process(self.proc)


@pytest.fixture
def fake_portal(desktop, tmp_path):
    """fake_portal(mode) starts the fake portal on the test bus; stopped at the end."""
    portals = []

    def start(mode: str) -> FakePortal:
        portal = FakePortal(desktop.base_env(), mode, tmp_path / f"portal-{mode}.jsonl")
        portals.append(portal)
        return portal

    yield start
    for portal in portals:
        portal.stop()
