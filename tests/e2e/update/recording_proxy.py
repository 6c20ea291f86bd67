"""A local HTTP proxy that tunnels CONNECT requests and records what it carries.

Each tunnel is recorded with its target ("host:port") and the local port of the proxy's own
connection to that target, so that a server behind it can tell which of the connections it
accepted came through the proxy.
"""

from __future__ import annotations

import select
import socket
import socketserver
import threading


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = client.recv(4096)
            if not chunk:
                return
            head += chunk
            if len(head) > 65536:
                return
        request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
        method, _, rest = request_line.partition(" ")
        target = rest.partition(" ")[0]
        if method != "CONNECT":
            client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            self.server.proxy.record(request_line, None)
            return
        host, _, port = target.rpartition(":")
        try:
            upstream = socket.create_connection((host.strip("[]"), int(port)), timeout=10)
        except OSError:
            client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            self.server.proxy.record(target, None)
            return
        self.server.proxy.record(target, upstream.getsockname()[1])
        upstream.settimeout(None)
        client.sendall(b"HTTP/1.1 200 Connection Established\r\n\r\n")
        rest_of_head = head.split(b"\r\n\r\n", 1)[1]
        if rest_of_head:
            upstream.sendall(rest_of_head)
        self._relay(client, upstream)

    @staticmethod
    def _relay(a: socket.socket, b: socket.socket) -> None:
        peers = {a: b, b: a}
        try:
            while True:
                ready, _, _ = select.select(list(peers), [], [], 60)
                if not ready:
                    return
                for sock in ready:
                    data = sock.recv(65536)
                    if not data:
                        return
                    peers[sock].sendall(data)
        except OSError:
            return
        finally:
            b.close()


class _Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class RecordingProxy:
    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.tunnels: list[dict] = []
        self.server = _Server(("127.0.0.1", 0), _Handler)
        self.server.proxy = self
        self.port = self.server.server_address[1]

    def start(self) -> "RecordingProxy":
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def stop(self) -> None:
        self.server.shutdown()
        self.server.server_close()

    def record(self, target: str, upstream_port: int | None) -> None:
        with self.lock:
            self.tunnels.append({"target": target, "upstream_port": upstream_port})

    def upstream_ports(self, target: str) -> set[int]:
        with self.lock:
            return {t["upstream_port"] for t in self.tunnels if t["target"] == target and t["upstream_port"]}

    def targets(self) -> list[str]:
        with self.lock:
            return [t["target"] for t in self.tunnels]
