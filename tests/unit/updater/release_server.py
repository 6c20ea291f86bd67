#!/usr/bin/python3
"""HTTPS release server for the updater tests and benchmark.

Usage: release_server.py ROOT CERT KEY

Listens on 127.0.0.1 at an ephemeral port, prints the port on the first line of standard
output, and serves GET requests from ROOT:
  ROOT/<path>         the body (200, Content-Type from ROOT/<path>.type or the extension)
  ROOT/<path>.status  overrides the status code (the body, if the file exists, is still sent)
  ROOT/<path>.location  answers 302 with this Location header
  ROOT/<path>.stall   reads the request and then sends nothing for as many seconds as the file
                      says, then closes the connection (a server that accepts and stalls)
  ROOT/<path>.endless answers 200 with a body without end (no length; until the client leaves)
  missing file        404 with an empty body
Every request is appended to ROOT/requests.log as one JSON object per line (path, query and
the Accept and User-Agent headers). The server stops when its standard input closes, so it
never outlives the test that started it.
"""
import http.server
import json
import os
import shutil
import ssl
import sys
import threading
import time

ROOT, CERT, KEY = sys.argv[1:4]
LOG_LOCK = threading.Lock()
TYPES = {".json": "application/json", ".html": "text/html; charset=utf-8"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path, _, query = self.path.partition("?")
        with LOG_LOCK, open(os.path.join(ROOT, "requests.log"), "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": path, "query": query, "accept": self.headers.get("Accept"),
                                  "user_agent": self.headers.get("User-Agent")}) + "\n")
        local = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
        if not local.startswith(os.path.normpath(ROOT) + os.sep):
            local = os.path.join(ROOT, "-")
        if os.path.isfile(local + ".stall"):
            with open(local + ".stall", encoding="utf-8") as f:
                time.sleep(float(f.read().strip()))
            self.close_connection = True
            return
        if os.path.isfile(local + ".endless"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            chunk = b"\0" * (1 << 20)
            try:
                while True:
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                return
        if os.path.isfile(local + ".location"):
            with open(local + ".location", encoding="utf-8") as f:
                self.send_response(302)
                self.send_header("Location", f.read().strip())
                self.send_header("Content-Length", "0")
                self.end_headers()
            return
        status = 200
        if os.path.isfile(local + ".status"):
            with open(local + ".status", encoding="utf-8") as f:
                status = int(f.read().strip())
        exists = os.path.isfile(local)
        if not exists and status == 200:
            status = 404
        if status == 204:
            self.send_response(204)
            self.end_headers()
            return
        size = os.path.getsize(local) if exists else 0
        content_type = TYPES.get(os.path.splitext(local)[1], "application/octet-stream")
        if os.path.isfile(local + ".type"):
            with open(local + ".type", encoding="utf-8") as f:
                content_type = f.read().strip()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        if exists:
            with open(local, "rb") as f:
                shutil.copyfileobj(f, self.wfile, 1 << 20)

    def log_message(self, *args):
        pass


def stop_when_stdin_closes():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
