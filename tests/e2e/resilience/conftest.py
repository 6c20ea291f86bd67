"""Fixtures for the resilience tests: a shell started without waiting for the app, the web
content processes of a shell, and a stand-in server on the app's port."""

from __future__ import annotations

import http.server
import ssl
import subprocess
import threading
from pathlib import Path

import pytest

from harness.refapp import MAIN_PORT
from harness.shell import Shell, shell_binary, shell_for_test


@pytest.fixture
def bare_shell(desktop, user_env, tmp_path, request):
    """A shell started without waiting for the app to load."""
    if not shell_binary().exists():
        pytest.skip(f"shell binary not built: {shell_binary()}")
    yield from shell_for_test(Shell, user_env, tmp_path / "shell", request.node)


@pytest.fixture
def app_port_free(app, refapp_server):
    """The reference server stopped for the test, and started again afterwards."""
    refapp_server.stop()
    yield
    if refapp_server.proc is None or refapp_server.proc.poll() is not None:
        refapp_server.start()


class ForeignCertificateServer:
    """An HTTPS server on the app's port whose certificate the shell does not trust."""

    def __init__(self, workdir: Path) -> None:
        self.requests: list[str] = []
        workdir.mkdir(parents=True, exist_ok=True)
        cert, key = workdir / "foreign.pem", workdir / "foreign.key"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-keyout", str(key), "-out", str(cert), "-subj", "/CN=localhost",
                        "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                       check=True, capture_output=True, timeout=60)
        seen = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                seen.append(self.path)
                body = b"<!doctype html><title>not the app</title><p>impostor</p>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", MAIN_PORT), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self) -> None:
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def foreign_certificate_server(app_port_free, tmp_path):
    server = ForeignCertificateServer(tmp_path / "foreign")
    yield server
    server.stop()
