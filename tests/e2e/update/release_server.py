"""A loopback HTTPS release server on the dev build's update port, run inside the test process.

Tests say what each path answers (status, body, content type); every request is recorded. It
listens on 127.0.0.1 and, where the network has it, on ::1, so that "localhost" reaches it
whichever address the client tries first.
"""

from __future__ import annotations

import http.server
import json
import socket
import ssl
import threading
from dataclasses import dataclass, field
from pathlib import Path

PORT = 8444
BASE_URL = f"https://localhost:{PORT}"
MANIFEST_PATH = "/desktop/latest.json"


@dataclass
class Answer:
    status: int = 200
    body: bytes = b""
    content_type: str = "application/octet-stream"
    stall: bool = False  # read the request, then say nothing until the server is reset


@dataclass
class Routes:
    answers: dict[str, Answer] = field(default_factory=dict)
    requests: list[dict] = field(default_factory=list)
    lock: threading.Lock = field(default_factory=threading.Lock)
    released: threading.Event = field(default_factory=threading.Event)

    def answer(self, path: str) -> Answer:
        with self.lock:
            return self.answers.get(path, Answer(404))

    def record(self, method: str, path: str, headers, client_port: int) -> None:
        with self.lock:
            self.requests.append({"method": method, "path": path, "accept": headers.get("Accept"),
                                  "client_port": client_port})


def _handler(routes: Routes):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):  # noqa: N802 (the standard library's name)
            path = self.path.partition("?")[0]
            routes.record("GET", path, self.headers, self.client_address[1])
            answer = routes.answer(path)
            if answer.stall:
                with routes.lock:
                    released = routes.released
                released.wait(600)
                self.close_connection = True
                return
            self.send_response(answer.status)
            if answer.status != 204:
                self.send_header("Content-Type", answer.content_type)
                self.send_header("Content-Length", str(len(answer.body)))
            self.end_headers()
            if answer.status != 204:
                self.wfile.write(answer.body)

        def log_message(self, *args):
            pass

    return Handler


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class _Server6(_Server):
    address_family = socket.AF_INET6


class ReleaseServer:
    def __init__(self, cert: Path, key: Path) -> None:
        self.routes = Routes()
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(str(cert), str(key))
        self.servers: list[http.server.HTTPServer] = []

    def start(self) -> "ReleaseServer":
        for cls, host in ((_Server, "127.0.0.1"), (_Server6, "::1")):
            try:
                server = cls((host, PORT), _handler(self.routes))
            except OSError:
                if host == "127.0.0.1":
                    raise
                continue  # no IPv6 loopback here
            server.socket = self.context.wrap_socket(server.socket, server_side=True)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self.servers.append(server)
        return self

    def stop(self) -> None:
        self.routes.released.set()
        for server in self.servers:
            server.shutdown()
            server.server_close()
        self.servers.clear()

    # -- what the tests use ---------------------------------------------------------------------

    def reset(self) -> None:
        with self.routes.lock:
            self.routes.answers.clear()
            self.routes.requests.clear()
            self.routes.released.set()
            self.routes.released = threading.Event()

    def serve(self, path: str, body: bytes, status: int = 200, content_type: str = "application/octet-stream") -> None:
        with self.routes.lock:
            self.routes.answers[path] = Answer(status, body, content_type)

    def serve_manifest(self, manifest: dict | None, status: int = 200) -> None:
        """The release manifest; None with status 204 means "no update"."""
        body = b"" if manifest is None else json.dumps(manifest).encode()
        self.serve(MANIFEST_PATH, body, status, "application/json")

    def stall(self, path: str) -> None:
        """Answers nothing at all to requests for path, until the next reset."""
        with self.routes.lock:
            self.routes.answers[path] = Answer(stall=True)

    def client_ports(self, path: str) -> set[int]:
        """The client-side ports of the connections that asked for path."""
        with self.routes.lock:
            return {r["client_port"] for r in self.routes.requests if r["path"] == path}

    def requested(self, path: str) -> int:
        with self.routes.lock:
            return sum(1 for r in self.routes.requests if r["path"] == path)
