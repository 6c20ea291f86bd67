"""A loopback HTTPS server that the shell downloads files from.

It serves a small page (the shell's window is pointed at it) that waits for instructions on a long
poll and then clicks a download link, plus the download routes themselves:

    /file?tag=T&size=N&name=NAME&mode=plain|gate|abort|stagger|reset

The body of a download is a deterministic function of its tag and size (body_for), so a test
can check the saved bytes exactly. "gate" sends the first half, then holds the transfer until the
test calls release(tag); "abort" sends the first half, waits for release(tag) and then resets the
connection before the announced length has been sent. "stagger" is "gate" for each request of
the same URL apart: the n-th request of tag T is held as "T#n", so that two downloads of one URL
can be let finish one after the other. "reset" resets the connection before any response, as an
unreachable server would leave a download that has not begun. NAME goes into Content-Disposition as
given, so that a test can offer names with separators or "..".

The page can also save text it makes itself, through a blob: URL and a download attribute.

It runs in the test process, on a port of its own; https://localhost on any port counts as the
web application's own origin for the shell, so the page stays in the window.
"""

from __future__ import annotations

import http.server
import json
import random
import socket
import ssl
import struct
import threading
import time
import urllib.parse
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
CERT = REPO / ".dev" / "tls" / "localhost.pem"
KEY = REPO / ".dev" / "tls" / "localhost.key"

CHUNK = 8 * 1024
CHUNK_PAUSE = 0.01  # a throttled transfer: a pause after every chunk
GATE_LIMIT = 60.0   # a held transfer gives up after this long, so nothing hangs forever
LONG_POLL = 10.0

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Downloads</title></head>
<body>
<h1>Download test page</h1>
<ul id="links">
  <li><a href="/file?tag=example-slow&amp;size=262144&amp;name=slow.bin&amp;mode=gate">a slow transfer</a></li>
  <li><a href="/file?tag=example-abort&amp;size=262144&amp;name=abort.bin&amp;mode=abort">an aborted transfer</a></li>
  <li><a href="/file?tag=example-named&amp;size=1000&amp;name=Quarterly%20Report.tar.gz">a named file</a></li>
  <li><a href="/file?tag=example-up&amp;size=10&amp;name=..%2F..%2Fescape.txt">a name with ../</a></li>
  <li><a download="note.txt" href="data:text/plain;base64,SGVsbG8sIHdvcmxkIQ==">a data: URL</a></li>
</ul>
<script src="/page.js"></script>
</body></html>
"""

PAGE_JS = """
'use strict';
(() => {
  const run = new URLSearchParams(location.search).get('run') || '';
  const report = (kind, extra) => fetch('/report', {
    method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify(Object.assign({kind, run}, extra || {})),
  }).catch(() => {});
  async function act(cmd) {
    if (cmd.action === 'navigate') {
      location.href = cmd.url;
      return;
    }
    if (cmd.action === 'click-many') {
      // Several downloads started in one go, as a page's "export all" would.
      const anchors = cmd.links.map((link) => {
        const a = document.createElement('a');
        a.href = link.href || URL.createObjectURL(new Blob([link.text], {type: 'text/plain'}));
        a.setAttribute('download', link.download);
        a.textContent = link.download;
        document.getElementById('links').append(a);
        return a;
      });
      // A pause after each click: a download begins as a navigation does, and a navigation
      // that starts while another still waits for its policy decision replaces it.
      for (const a of anchors) {
        a.click();
        await new Promise((r) => setTimeout(r, cmd.gap_ms));
      }
      await report('clicked', {seq: cmd.seq, count: anchors.length});
      return;
    }
    if (cmd.action === 'click' || cmd.action === 'click-blob') {
      const a = document.createElement('a');
      // A blob: URL is the page's own content, made on the spot (an export, say).
      a.href = cmd.action === 'click' ? cmd.href : URL.createObjectURL(new Blob([cmd.text], {type: cmd.type}));
      if (cmd.download !== null && cmd.download !== undefined) a.setAttribute('download', cmd.download);
      a.textContent = cmd.href;
      document.getElementById('links').append(a);
      a.click();
      await report('clicked', {seq: cmd.seq, href: a.href});
    }
  }
  async function loop() {
    let after = 0;
    for (;;) {
      try {
        const res = await fetch('/next?run=' + encodeURIComponent(run) + '&after=' + after, {cache: 'no-store'});
        if (res.status === 200) {
          const cmd = await res.json();
          after = cmd.seq;
          await act(cmd);
        }
      } catch (err) {
        await new Promise((r) => setTimeout(r, 300));
      }
    }
  }
  report('ready', {href: location.href}).then(loop);
})();
"""


def body_for(tag: str, size: int) -> bytes:
    return random.Random(tag).randbytes(size)


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address) -> None:
        # The shell cancelling a transfer and the aborted route both leave dead connections.
        pass


class DownloadServer:
    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._commands: list[dict] = []
        self._seq = 0
        self._reports: list[dict] = []
        self._last_poll: dict[str, float] = {}
        self._gates: dict[str, threading.Event] = {}
        self._requests: dict[str, int] = {}  # tag -> requests seen, for "stagger"
        self.transfers: dict[str, str] = {}  # tag -> started, held, sent, aborted, client-gone
        self._httpd: _Server | None = None
        self._thread: threading.Thread | None = None
        self.port = 0

    # -- life cycle -------------------------------------------------------------------------

    def start(self) -> "DownloadServer":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(CERT), str(KEY))
        handler = type("BoundHandler", (_Handler,), {"owner": self})
        httpd = _Server(("127.0.0.1", 0), handler)
        httpd.socket = context.wrap_socket(httpd.socket, server_side=True, do_handshake_on_connect=False)
        self._httpd = httpd
        self.port = httpd.server_address[1]
        self._thread = threading.Thread(target=httpd.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        with self._cond:
            for gate in self._gates.values():
                gate.set()
        if self._httpd is not None:
            self._httpd.shutdown()
            self._httpd.server_close()

    # -- what tests use ---------------------------------------------------------------------

    def page_url(self, run: str) -> str:
        return f"https://localhost:{self.port}/?run={urllib.parse.quote(run)}"

    def file_url(self, tag: str, size: int, name: str | None, mode: str = "plain") -> str:
        query = {"tag": tag, "size": str(size), "mode": mode}
        if name is not None:
            query["name"] = name
        return f"https://localhost:{self.port}/file?" + urllib.parse.urlencode(query)

    def command(self, run: str, **cmd) -> int:
        with self._cond:
            self._seq += 1
            self._commands.append(dict(cmd, run=run, seq=self._seq))
            self._cond.notify_all()
            return self._seq

    def page_polling(self, run: str, within: float = LONG_POLL + 5) -> bool:
        with self._cond:
            last = self._last_poll.get(run)
        return last is not None and time.monotonic() - last < within

    def reports(self, run: str, kind: str) -> list[dict]:
        with self._cond:
            return [r for r in self._reports if r.get("run") == run and r.get("kind") == kind]

    def release(self, tag: str) -> None:
        self._gate(tag).set()

    def transfer(self, tag: str) -> str | None:
        with self._cond:
            return self.transfers.get(tag)

    # -- for the handler --------------------------------------------------------------------

    def _gate(self, tag: str) -> threading.Event:
        with self._cond:
            return self._gates.setdefault(tag, threading.Event())

    def _set_transfer(self, tag: str, state: str) -> None:
        with self._cond:
            self.transfers[tag] = state
            self._cond.notify_all()

    def _request_number(self, tag: str) -> int:
        with self._cond:
            self._requests[tag] = self._requests.get(tag, 0) + 1
            return self._requests[tag]

    def _record(self, report: dict) -> None:
        with self._cond:
            self._reports.append(report)
            self._cond.notify_all()

    def _next_command(self, run: str, after: int) -> dict | None:
        deadline = time.monotonic() + LONG_POLL
        with self._cond:
            while True:
                self._last_poll[run] = time.monotonic()
                for cmd in self._commands:
                    if cmd["run"] == run and cmd["seq"] > after:
                        return dict(cmd)
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._cond.wait(min(left, 0.5))


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    owner: DownloadServer

    def log_message(self, fmt, *args) -> None:
        pass

    def _send(self, status: int, body: bytes, ctype: str) -> None:
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self) -> None:
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        if url.path == "/":
            self._send(200, PAGE.encode(), "text/html; charset=utf-8")
        elif url.path == "/page.js":
            self._send(200, PAGE_JS.encode(), "text/javascript; charset=utf-8")
        elif url.path == "/next":
            cmd = self.owner._next_command(query.get("run", ""), int(query.get("after", "0")))
            if cmd is None:
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self._send(200, json.dumps(cmd).encode(), "application/json")
        elif url.path == "/file":
            self._file(query)
        else:
            self._send(404, b"not found\n", "text/plain")

    def do_POST(self) -> None:
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b"{}"
        if urllib.parse.urlsplit(self.path).path != "/report":
            self._send(404, b"not found\n", "text/plain")
            return
        self.owner._record(json.loads(raw))
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _file(self, query: dict) -> None:
        tag = query["tag"]
        body = body_for(tag, int(query["size"]))
        mode = query.get("mode", "plain")
        owner = self.owner
        if mode == "stagger":
            # Held and reported like "gate", under a name of this request's own.
            tag = f"{tag}#{owner._request_number(tag)}"
            mode = "gate"
        if mode == "reset":
            owner._set_transfer(tag, "reset")
            self._reset()
            return
        owner._set_transfer(tag, "started")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if "name" in query:
            self.send_header("Content-Disposition", f'attachment; filename="{query["name"]}"')
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        half = len(body) // 2 if mode in ("gate", "abort") else len(body)
        try:
            self._write_throttled(body[:half])
            if mode in ("gate", "abort"):
                owner._set_transfer(tag, "held")
                owner._gate(tag).wait(GATE_LIMIT)
            if mode == "abort":
                owner._set_transfer(tag, "aborted")
                self._reset()
                return
            self._write_throttled(body[half:])
            owner._set_transfer(tag, "sent")
        except (ConnectionError, ssl.SSLError, OSError):
            owner._set_transfer(tag, "client-gone")
            self.close_connection = True

    def _reset(self) -> None:
        # A reset, not a clean close: the client sees the connection die.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        self.connection.close()

    def _write_throttled(self, data: bytes) -> None:
        for start in range(0, len(data), CHUNK):
            self.wfile.write(data[start:start + CHUNK])
            self.wfile.flush()
            time.sleep(CHUNK_PAUSE)
