"""Fixtures for the page-bridge tests: one shell per module, a helper that shows the bridge test
pages (refapp/static/tests/bridge/*, served by the reference server in test mode) and collects
their reports, and a notification server and a bus monitor on the test session bus.
"""

from __future__ import annotations

import json
import subprocess
import time
import urllib.parse
from pathlib import Path

import pytest

from harness.deadline import wait_until
from harness.desktop import stop_process
from harness.refapp import APP_URL, MAIN_PORT, RefAppClient
from harness.shell import Shell, shell_binary
from harness.urlhandler import UserEnv

SHELL_START_TIMEOUT = 40.0


class BridgeShell:
    """One running shell and a way to show a test page in it and collect what the page reports."""

    def __init__(self, shell, user: UserEnv, client: RefAppClient) -> None:
        self.shell = shell
        self.user = user
        self.client = client
        self.count = 0

    def page_url(self, name: str, plan: dict | None = None, port: int = MAIN_PORT, host: str = "localhost") -> str:
        url = f"https://{host}:{port}/tests/bridge/{name}"
        if plan is not None:
            # The query makes every visit a new document: a change of fragment alone would not
            # load the page again.
            url += "?run=" + urllib.parse.quote(str(plan.get("id", ""))) + "#" + urllib.parse.quote(
                json.dumps(plan, separators=(",", ":")))
        return url

    def fresh_id(self, label: str) -> str:
        self.count += 1
        return f"{label}-{self.count}-{time.monotonic_ns()}"

    def show(self, url: str) -> None:
        """Ask whatever page is in the window (the app or a test page) to navigate to url."""
        self.client.command("navigate", url=url)

    def wait_report(self, kind: str, timeout: float = 20.0, **match) -> dict:
        return self.client.wait_for(
            lambda o: o.get("kind") == kind and all(o.get(k) == v for k, v in match.items()),
            timeout, f"a {kind!r} report matching {match}")

    def visit(self, name: str, kind: str, plan: dict, port: int = MAIN_PORT, timeout: float = 20.0) -> dict:
        """Show a test page with plan in its fragment and return its report."""
        plan = dict(plan, id=plan.get("id") or self.fresh_id(kind))
        self.show(self.page_url(name, plan, port))
        return self.wait_report(kind, timeout, id=plan["id"])

    def calls(self, calls: list, port: int = MAIN_PORT, wait_ms: int = 3000) -> dict:
        return self.visit("call.html", "bridge-calls", {"calls": calls, "wait_ms": wait_ms}, port)

    def framed_calls(self, calls: list, src_port: int = MAIN_PORT, sandboxed: bool = False,
                     wait_ms: int = 3000, src_host: str = "localhost") -> dict:
        ident = self.fresh_id("bridge-calls")
        plan = {"id": ident, "wait_ms": wait_ms}
        if sandboxed:
            plan.update(sandboxed=True, calls=calls)
        else:
            plan["src"] = self.page_url("call.html", {"id": ident, "calls": calls, "wait_ms": wait_ms}, src_port,
                                        src_host)
        self.show(self.page_url("frame.html", plan))
        return self.wait_report("bridge-calls", id=ident, framed=True)

    def focus_page(self) -> None:
        """Give the web view the keyboard focus by clicking near the top of the page, clear of a
        docked web inspector."""
        wid = self.shell.window
        subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], env=self.shell.env, check=True,
                       timeout=10, capture_output=True)
        subprocess.run(["xdotool", "mousemove", "--window", str(wid), "400", "150", "click", "1"],
                       env=self.shell.env, check=True, timeout=10, capture_output=True)

    def xdotool(self, *args: str) -> None:
        subprocess.run(["xdotool", *args], env=self.shell.env, check=True, timeout=10, capture_output=True)


@pytest.fixture(scope="module")
def bridge(desktop, refapp_server, tmp_path_factory):
    if not shell_binary().exists():
        pytest.skip(f"shell binary not built: {shell_binary()}")
    root = tmp_path_factory.mktemp("bridge-shell")
    user = UserEnv(root / "user", desktop.base_env())
    client = RefAppClient()
    client.reset()
    shell = Shell(user.env, root / "shell").start()
    try:
        shell.wait_for_window(SHELL_START_TIMEOUT)
        client.wait_for_load(SHELL_START_TIMEOUT, href=APP_URL)
    except BaseException:
        shell.kill()
        raise
    yield BridgeShell(shell, user, client)
    shell.kill()


@pytest.fixture
def page(bridge):
    """The module's shell, with the reference server's observations cleared for this test."""
    bridge.client.reset()
    bridge.opened_start = len(bridge.user.opened_urls())
    yield bridge
    if not bridge.shell.alive():
        pytest.fail("the shell died during the test\n" + bridge.shell.describe())


class NotificationServer:
    """python-dbusmock's notification daemon on the test session bus, and its call log."""

    def __init__(self, env: dict, log: Path) -> None:
        self.env = env
        self.log = log
        self.proc: subprocess.Popen | None = None

    def start(self) -> "NotificationServer":
        out = open(self.log, "wb")
        try:
            self.proc = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"],
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=self.env)
        finally:
            out.close()
        wait_until(self._owned, 20, "the mock notification daemon to own its bus name",
                   details=lambda: self.log.read_text()[-2000:])
        return self

    def _gdbus(self, *args: str) -> str:
        result = subprocess.run(["gdbus", "call", "--session", *args], env=self.env, capture_output=True,
                                text=True, timeout=10)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.strip())
        return result.stdout

    def _owned(self) -> bool:
        try:
            out = self._gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                              "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications")
        except RuntimeError:
            return False
        return "true" in out

    def calls(self) -> list:
        """Every Notify the daemon received, as (app_name, replaces_id, app_icon, summary, body,
        actions, hints, expire_timeout), read through the mock's own interface."""
        import dbus
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            mock = dbus.Interface(bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
                                  "org.freedesktop.DBus.Mock")
            out = []
            for _stamp, method, args in mock.GetCalls():
                if str(method) != "Notify":
                    continue
                app_name, replaces_id, icon, summary, body, actions, hints, timeout = args
                out.append((str(app_name), int(replaces_id), str(icon), str(summary), str(body),
                            [str(a) for a in actions], {str(k): v for k, v in hints.items()}, int(timeout)))
            return out
        finally:
            bus.close()

    def clear(self) -> None:
        self._gdbus("--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                    "--method", "org.freedesktop.DBus.Mock.ClearCalls")

    def stop(self) -> None:
        stop_process(self.proc)
        wait_until(lambda: not self._owned(), 10, "the notification daemon's bus name to be released")


class BusMonitor:
    """dbus-monitor on the test session bus, watching calls to the notification interface."""

    def __init__(self, env: dict, log: Path) -> None:
        self.log = log
        out = open(log, "wb")
        try:
            self.proc = subprocess.Popen(
                ["dbus-monitor", "--session", "type='method_call',interface='org.freedesktop.Notifications'"],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, env=env)
        finally:
            out.close()
        # The monitor prints its own NameAcquired signal once it is attached to the bus.
        wait_until(lambda: "NameAcquired" in self.log.read_text(errors="replace") or self.proc.poll() is not None,
                   10, "dbus-monitor to attach")

    def notify_senders(self) -> list[str]:
        """The unique bus name that sent each Notify call, in order."""
        senders = []
        for line in self.log.read_text(errors="replace").splitlines():
            if line.startswith("method call ") and "member=Notify" in line:
                senders.append(line.split("sender=", 1)[1].split()[0])
        return senders

    def stop(self) -> None:
        stop_process(self.proc)


@pytest.fixture
def bus_monitor(desktop, tmp_path):
    monitor = BusMonitor(desktop.base_env(), tmp_path / "dbus-monitor.log")
    yield monitor
    monitor.stop()


@pytest.fixture
def notification_server(desktop, tmp_path):
    server = NotificationServer(desktop.base_env(), tmp_path / "notification-daemon.log").start()
    yield server
    server.stop()
