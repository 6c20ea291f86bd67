"""What the page's first load does not need (the capture shortcut, the update check) waits for
that load, but never for longer than a fixed time: against an app server that takes the
connection and never answers, the load neither finishes nor fails, and the work starts all the
same."""

from __future__ import annotations

import select
import socket
import ssl
import subprocess
import threading
from pathlib import Path

import pytest

from harness.desktop import stop_process
from harness.refapp import CERT, KEY, MAIN_PORT
from harness.shell import log_line_re

pytestmark = pytest.mark.needs_shell

KEY_GRABBER = Path(__file__).resolve().parents[1] / "capture" / "key_grabber.py"
# The fixed wait after the page is requested is a few seconds; the rest is a loaded machine's
# start-up. The stand-in server holds the load far longer than this.
DEFERRED_TIMEOUT = 30.0



def log_line_starting(level: str, target: str, start: str) -> str:
    """Regex for one log line whose message begins with start."""
    return log_line_re(level, target, start).removesuffix("$") + ".+$"


SHORTCUT_REFUSED = log_line_starting("WARN", "moravel_lib::capture",
                                     "could not register the capture shortcut CmdOrCtrl+Alt+Shift+O: ")
# Nothing answers on the update port, or its server's certificate is not trusted here: either way
# the check ends, and says so.
UPDATE_CHECK_ENDED = log_line_starting("ERROR", "moravel_lib::update", "update check failed: ")
LOAD_FAILED = log_line_starting("WARN", "moravel_lib", "could not load the app: ")


class SilentServer:
    """The app's port, where every connection is taken, its TLS handshake made and its request
    read, and no answer ever sent. (Without the handshake the web view gives up by itself after
    a while; with it, it waits for the answer for as long as the connection lasts.)"""

    def __init__(self) -> None:
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(str(CERT), str(KEY))
        self.listeners: list[socket.socket] = []
        self.held: list[socket.socket] = []
        self.lock = threading.Lock()
        self.requested = threading.Event()
        self.stopping = threading.Event()
        for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
            try:
                listener = socket.socket(family, socket.SOCK_STREAM)
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                listener.bind((address, MAIN_PORT))
                listener.listen(16)
            except OSError:
                if family == socket.AF_INET:
                    raise
                continue  # no IPv6 loopback in this network
            self.listeners.append(listener)
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self) -> None:
        while not self.stopping.is_set():
            ready, _, _ = select.select(self.listeners, [], [], 0.2)
            for listener in ready:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    continue
                with self.lock:
                    self.held.append(connection)
                threading.Thread(target=self._read_request, args=(connection,), daemon=True).start()

    def _read_request(self, connection: socket.socket) -> None:
        try:
            connection.settimeout(30)
            secure = self.context.wrap_socket(connection, server_side=True)
            with self.lock:
                self.held.append(secure)
            if secure.recv(4096):
                self.requested.set()
        except OSError:
            return
        self.stopping.wait()

    def stop(self) -> None:
        self.stopping.set()
        self.thread.join(5)
        with self.lock:
            for sock in self.listeners + self.held:
                sock.close()


@pytest.fixture
def silent_app_server(app_port_free):
    server = SilentServer()
    yield server
    server.stop()


@pytest.fixture
def shortcut_taken(user_env):
    """Another X client holds the capture combination, so that the shell's attempt shows in its log."""
    grabber = subprocess.Popen(["/usr/bin/python3", str(KEY_GRABBER)], env=user_env.env, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        ready, _, _ = select.select([grabber.stdout], [], [], 15)
        first = grabber.stdout.readline().strip() if ready else None
        assert first == "grabbed", f"the other client could not take the combination: {first!r}"
        yield grabber
    finally:
        stop_process(grabber)


def test_deferred_work_starts_while_the_first_load_hangs(bare_shell, silent_app_server, shortcut_taken):
    bare_shell.start()
    bare_shell.wait_for_window(40)
    assert silent_app_server.requested.wait(30), "the shell never asked the app's port for the page"
    bare_shell.wait_for_log(SHORTCUT_REFUSED, timeout=DEFERRED_TIMEOUT)
    bare_shell.wait_for_log(UPDATE_CHECK_ENDED, timeout=DEFERRED_TIMEOUT)
    # The load is still under way: nothing failed, so nothing but the fixed wait started the work.
    assert bare_shell.log_matches(LOAD_FAILED) == []
    assert bare_shell.alive(), bare_shell.describe()
