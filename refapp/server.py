#!/usr/bin/python3
"""Reference writing app: a small HTTPS server for the page in refapp/static.

The desktop shell's development build loads https://localhost:8443, so that is the default main
port. The same app can be served on further ports (--extra-port), which end-to-end tests use for
"the app host on another port".

With --test the server also serves the pages of end-to-end tests (static/tests/<group>/<file> at
/tests/<group>/<file>) and offers the /__test/ routes through which the page reports what it
observed (page events, loads, acknowledgements, saved drafts, command results) and through which
tests steer the page (acknowledgement behaviour and a fixed set of page actions). Without --test
those routes do not exist. They answer loopback clients only. A request made to the server under
another name than localhost (embed.localhost) is another site's: in test mode it is recorded, and
/__test/redirect and /__test/slow give tests a redirect and a request that waits.

With --update-port the server also answers the development build's update endpoint
(https://localhost:8444/desktop/latest.json) on that port with "no update" (204 No Content), so a
development run checks for updates like a released one and logs no failure. That port serves
nothing else.

Standard library only; run it with Debian's /usr/bin/python3.
"""

from __future__ import annotations

import argparse
import http.server
import ipaddress
import json
import os
import re
import signal
import ssl
import sys
import threading
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
STATIC = HERE / "static"
DEFAULT_CERT = REPO / ".dev" / "tls" / "localhost.pem"
DEFAULT_KEY = REPO / ".dev" / "tls" / "localhost.key"

ASSETS = {
    "/app.css": ("app.css", "text/css; charset=utf-8"),
    "/app.js": ("app.js", "text/javascript; charset=utf-8"),
}
INDEX = ("index.html", "text/html; charset=utf-8")
# Test mode only: static pages of end-to-end tests, one directory level below static/tests/.
TEST_PAGES_PREFIX = "/tests/"
TEST_PAGE_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
}
SAFE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9_.-]*")

# The page's acknowledgement behaviour in test mode. Tests replace it through POST /__test/config;
# every key is checked so that a typo in a test fails loudly instead of being ignored.
DEFAULT_CONFIG = {
    "ack": True,            # acknowledge moravel:quit / moravel:reload at all
    "ack_delay_ms": 0,      # wait this long after saving before acknowledging
    "ack_query": None,      # query to send instead of "event=<kind>" (e.g. "event=quit&x=1")
    "ack_path": None,       # path to use instead of /__shell/flushed
    "ack_origin": None,     # origin to use instead of the page's own (e.g. https://localhost:8445)
    "quick_ack": False,     # acknowledge straight after saving, reporting without waiting (as read at load)
}
CONFIG_TYPES = {
    "ack": (bool,),
    "ack_delay_ms": (int,),
    "ack_query": (str, type(None)),
    "ack_path": (str, type(None)),
    "ack_origin": (str, type(None)),
    "quick_ack": (bool,),
}

# The only things a test can make the page do. There is deliberately no way to run arbitrary
# script: each action is implemented in app.js.
COMMAND_ACTIONS = {
    "ping": set(),                      # report location, page instance and bridge presence
    "navigate": {"url"},                # assign location.href
    "click-link": {"url", "target"},    # click an anchor with that href (target optional)
    "reload": set(),                    # location.reload()
    "print": set(),                     # window.print(): the shell shows its print dialog
    "navigate-many": {"urls", "interval_ms"},  # assign location.href to each URL in turn
    "place-link": {"url"},              # show a plain link with that href for a real click
    "open-many": {"urls", "via"},       # open each URL at once: by a script's link click or open_url
    "place-opener": {"urls", "via"},    # show a button whose real click opens each URL
    "embed": {"url", "sandbox"},        # show a frame of that URL for a real click
    "navigate-pending": {"url"},        # assign location.href while a fetch and a bridge call wait
}
COMMAND_REQUIRED = {"navigate": {"url"}, "click-link": {"url"}, "navigate-many": {"urls"}, "place-link": {"url"},
                    "open-many": {"urls", "via"}, "place-opener": {"urls", "via"}, "embed": {"url"},
                    "navigate-pending": {"url"}}
MAX_URLS = 50
# How the page opens URLs in open-many and place-opener: a script's click on a link, the bridge's
# open_url, an assignment to location, or those three in turn.
OPEN_VIA = {"link", "bridge", "location", "mixed"}
# Test mode only: the longest a /__test/slow request is held, and the hosts /__test/redirect may
# send a request to (the server's own names).
MAX_SLOW_MS = 30_000
REDIRECT_HOSTS = re.compile(r"(?:[a-z0-9-]+\.)*localhost")

MAX_BODY = 256 * 1024
LONG_POLL_SECONDS = 15.0


class TestState:
    """What the page reported, its behaviour config and the queue of page actions.

    Shared by every port, so that a page on an extra port reports into the same list.
    """

    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._observations: list[dict] = []
        self._obs_seq = 0
        self._config = dict(DEFAULT_CONFIG)
        self._commands: list[dict] = []
        # Command numbers keep growing across resets so that a page that is still open from an
        # earlier test never runs a new test's command by mistake for one it has already seen.
        self._cmd_seq = 0
        self.stopping = threading.Event()

    def observe(self, record: dict) -> None:
        with self._cond:
            self._obs_seq += 1
            record["seq"] = self._obs_seq
            record["server_time"] = time.time()
            self._observations.append(record)
            self._cond.notify_all()

    def observations(self) -> list[dict]:
        with self._cond:
            return list(self._observations)

    def reset(self) -> None:
        with self._cond:
            self._observations.clear()
            self._config = dict(DEFAULT_CONFIG)
            self._commands.clear()
            self._cond.notify_all()

    def config(self) -> dict:
        with self._cond:
            return dict(self._config, command_seq=self._cmd_seq)

    def set_config(self, cfg: dict) -> None:
        with self._cond:
            self._config = dict(DEFAULT_CONFIG, **cfg)

    def add_command(self, cmd: dict) -> int:
        with self._cond:
            self._cmd_seq += 1
            cmd["seq"] = self._cmd_seq
            self._commands.append(cmd)
            self._cond.notify_all()
            return self._cmd_seq

    def next_command(self, after: int, timeout: float, still_wanted) -> dict | None:
        deadline = time.monotonic() + timeout
        with self._cond:
            while not self.stopping.is_set():
                for cmd in self._commands:
                    if cmd["seq"] > after:
                        return dict(cmd)
                left = deadline - time.monotonic()
                if left <= 0 or not still_wanted():
                    return None
                self._cond.wait(min(left, 0.5))
        return None


def validate_config(cfg: object) -> dict:
    if not isinstance(cfg, dict):
        raise ValueError("config must be a JSON object")
    for key, value in cfg.items():
        if key not in CONFIG_TYPES:
            raise ValueError(f"unknown config key {key!r}")
        types = CONFIG_TYPES[key]
        # bool is an int in Python; a delay given as true is a test bug.
        if isinstance(value, bool) and bool not in types:
            raise ValueError(f"config key {key!r} has the wrong type")
        if not isinstance(value, types):
            raise ValueError(f"config key {key!r} has the wrong type")
    delay = cfg.get("ack_delay_ms", 0)
    if not 0 <= delay <= 60_000:
        raise ValueError("ack_delay_ms must be between 0 and 60000")
    return cfg


def validate_command(cmd: object) -> dict:
    if not isinstance(cmd, dict):
        raise ValueError("command must be a JSON object")
    action = cmd.get("action")
    if action not in COMMAND_ACTIONS:
        raise ValueError(f"unknown action {action!r}")
    allowed = COMMAND_ACTIONS[action] | {"action"}
    extra = set(cmd) - allowed
    if extra:
        raise ValueError(f"unexpected keys for {action}: {sorted(extra)}")
    missing = COMMAND_REQUIRED.get(action, set()) - set(cmd)
    if missing:
        raise ValueError(f"missing keys for {action}: {sorted(missing)}")
    for key in ("url", "target", "sandbox", "via"):
        if key in cmd and not isinstance(cmd[key], str):
            raise ValueError(f"{key} must be a string")
    if "via" in cmd and cmd["via"] not in OPEN_VIA:
        raise ValueError(f"via must be one of {sorted(OPEN_VIA)}")
    if "urls" in cmd:
        urls = cmd["urls"]
        if not isinstance(urls, list) or not 0 < len(urls) <= MAX_URLS or not all(isinstance(u, str) for u in urls):
            raise ValueError(f"urls must be a list of 1 to {MAX_URLS} strings")
    if "interval_ms" in cmd:
        interval = cmd["interval_ms"]
        if isinstance(interval, bool) or not isinstance(interval, int) or not 0 <= interval <= 5000:
            raise ValueError("interval_ms must be an integer between 0 and 5000")
    return dict(cmd)


def is_loopback(host: str) -> bool:
    try:
        return ipaddress.ip_address(host.split("%", 1)[0]).is_loopback
    except ValueError:
        return False


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MoravelRefApp/1"
    sys_version = ""
    timeout = 60

    # Set per server by make_server().
    test_state: TestState | None = None
    verbose = False

    # -- plumbing ---------------------------------------------------------------------------

    def log_message(self, fmt: str, *args) -> None:  # noqa: D401 - stdlib signature
        if self.verbose:
            sys.stderr.write("refapp %s:%d %s\n" % (self.client_address[0], self.server.server_port, fmt % args))

    def _send(self, status: int, body: bytes = b"", ctype: str | None = None, head_only: bool = False) -> None:
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "same-origin")
        self.end_headers()
        if body and not head_only:
            self.wfile.write(body)

    def _json(self, status: int, value: object) -> None:
        self._send(status, json.dumps(value).encode(), "application/json")

    def _read_json(self) -> object:
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_BODY:
            raise ValueError("body too large")
        raw = self.rfile.read(length) if length else b""
        return json.loads(raw.decode("utf-8")) if raw else None

    def _static(self, name: str, ctype: str, head_only: bool) -> None:
        body = (STATIC / name).read_bytes()
        if name == INDEX[0] and self.test_state is not None:
            body = body.replace(b'data-test-mode="off"', b'data-test-mode="on"', 1)
        self._send(200, body, ctype, head_only)

    def _test_route_allowed(self) -> bool:
        return self.test_state is not None and is_loopback(self.client_address[0])

    def _peer_gone(self) -> bool:
        """True once the client closed the connection while we hold a long poll.

        The client sends nothing while it waits for our answer, so any readable data (a FIN or a
        TLS close alert) means it went away, for example because the page navigated.
        """
        import select

        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
        except (OSError, ValueError):
            return True
        return bool(readable)

    # -- routes -----------------------------------------------------------------------------

    def do_HEAD(self) -> None:
        self._get(head_only=True)

    def do_GET(self) -> None:
        self._get(head_only=False)

    def _host_name(self) -> str:
        return urllib.parse.urlsplit("//" + self.headers.get("Host", "")).hostname or ""

    def _other_site(self) -> bool:
        """The request was made to a second name of this server (embed.localhost): another site."""
        return self._host_name() not in ("localhost", "127.0.0.1", "")

    def _get(self, head_only: bool) -> None:
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if self.test_state is not None and self._other_site():
            # What reached the other site, so that a test sees every request it was sent.
            self.test_state.observe({
                "kind": "site-request",
                "method": self.command,
                "path": self.path,
                "port": self.server.server_port,
                "host": self.headers.get("Host", ""),
            })
        if path.startswith("/__test/"):
            if not self._test_route_allowed() or head_only:
                self._send(404, b"not found\n", "text/plain; charset=utf-8")
                return
            self._test_get(path, urllib.parse.parse_qs(url.query))
            return
        if path in ASSETS:
            name, ctype = ASSETS[path]
            self._static(name, ctype, head_only)
            return
        if path.startswith(TEST_PAGES_PREFIX):
            # Pages that end-to-end tests show in the window (refapp/static/tests/<group>/<file>).
            if not self._test_route_allowed():
                self._send(404, b"not found\n", "text/plain; charset=utf-8", head_only)
                return
            self._test_page(path[len(TEST_PAGES_PREFIX):], head_only)
            return
        # Every other path is a view of the single-page app (drafts, help, ...), so in-app links
        # to other paths load the same page.
        if self.test_state is not None and not self._other_site():
            self.test_state.observe({
                "kind": "request",
                "method": self.command,
                "path": self.path,
                "port": self.server.server_port,
                "host": self.headers.get("Host", ""),
            })
        self._static(*INDEX, head_only)

    def _test_page(self, rel: str, head_only: bool) -> None:
        parts = rel.split("/")
        page = STATIC.joinpath("tests", *parts)
        if (len(parts) != 2 or not all(SAFE_NAME.fullmatch(p) for p in parts)
                or page.suffix not in TEST_PAGE_TYPES or not page.is_file()):
            self._send(404, b"not found\n", "text/plain; charset=utf-8", head_only)
            return
        self._send(200, page.read_bytes(), TEST_PAGE_TYPES[page.suffix], head_only)

    def do_POST(self) -> None:
        path = urllib.parse.urlsplit(self.path).path
        if not path.startswith("/__test/") or not self._test_route_allowed():
            self._send(404, b"not found\n", "text/plain; charset=utf-8")
            return
        try:
            body = self._read_json()
        except (ValueError, UnicodeDecodeError) as err:
            self._json(400, {"error": f"bad JSON: {err}"})
            return
        state = self.test_state
        assert state is not None
        if path == "/__test/report":
            if not isinstance(body, dict) or not isinstance(body.get("kind"), str):
                self._json(400, {"error": "a report is an object with a string 'kind'"})
                return
            body["port"] = self.server.server_port
            body["host"] = self.headers.get("Host", "")
            state.observe(body)
            self._send(204)
        elif path == "/__test/reset":
            state.reset()
            self._send(204)
        elif path == "/__test/config":
            try:
                state.set_config(validate_config(body if body is not None else {}))
            except ValueError as err:
                self._json(400, {"error": str(err)})
                return
            self._json(200, state.config())
        elif path == "/__test/command":
            try:
                cmd = validate_command(body)
            except ValueError as err:
                self._json(400, {"error": str(err)})
                return
            self._json(200, {"seq": state.add_command(cmd)})
        else:
            self._send(404, b"not found\n", "text/plain; charset=utf-8")

    def _test_get(self, path: str, query: dict) -> None:
        state = self.test_state
        assert state is not None
        if path == "/__test/observations":
            self._json(200, state.observations())
        elif path == "/__test/config":
            self._json(200, state.config())
        elif path == "/__test/command":
            try:
                after = int(query.get("after", ["0"])[0])
            except ValueError:
                self._json(400, {"error": "after must be an integer"})
                return
            cmd = state.next_command(after, LONG_POLL_SECONDS, lambda: not self._peer_gone())
            if cmd is None:
                self._send(204)
            else:
                self._json(200, cmd)
        elif path == "/__test/slow":
            # Answers late (or never, if the client goes first): a request that is still pending.
            try:
                wait_ms = min(int(query.get("ms", ["0"])[0]), MAX_SLOW_MS)
            except ValueError:
                self._json(400, {"error": "ms must be an integer"})
                return
            deadline = time.monotonic() + wait_ms / 1000
            while time.monotonic() < deadline and not self._peer_gone() and not state.stopping.is_set():
                time.sleep(0.05)
            if not self._peer_gone():
                self._send(200, b"late\n", "text/plain; charset=utf-8")
        elif path == "/__test/redirect":
            # A redirect to another page of this server, under any of its names.
            target = query.get("to", [""])[0]
            parts = urllib.parse.urlsplit(target)
            if parts.scheme != "https" or not REDIRECT_HOSTS.fullmatch(parts.hostname or ""):
                self._json(400, {"error": "to must be an https URL of this server"})
                return
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
        else:
            self._send(404, b"not found\n", "text/plain; charset=utf-8")


UPDATE_MANIFEST_PATH = "/desktop/latest.json"


class NoUpdateHandler(http.server.BaseHTTPRequestHandler):
    """The development update endpoint: there is never a newer release."""

    server_version = "MoravelRefApp/1"
    sys_version = ""
    timeout = 60
    verbose = False

    def log_message(self, fmt: str, *args) -> None:  # noqa: D401 - stdlib signature
        if self.verbose:
            sys.stderr.write("refapp update %s:%d %s\n" % (self.client_address[0], self.server.server_port, fmt % args))

    def _answer(self) -> None:
        status = 204 if urllib.parse.urlsplit(self.path).path == UPDATE_MANIFEST_PATH else 404
        self.send_response(status)
        self.send_header("Cache-Control", "no-store")
        if status != 204:
            self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self) -> None:
        self._answer()

    def do_HEAD(self) -> None:
        self._answer()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, addr, handler, context: ssl.SSLContext) -> None:
        super().__init__(addr, handler)
        # The handshake runs lazily in the handler thread, so a slow client cannot stall accept().
        self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def handle_error(self, request, client_address) -> None:
        # Clients that hang up mid-request (a page navigating away, the shell quitting) are normal.
        exc = sys.exc_info()[1]
        if isinstance(exc, (ConnectionError, ssl.SSLError, TimeoutError, BrokenPipeError)):
            return
        super().handle_error(request, client_address)


def make_server(host: str, port: int, context: ssl.SSLContext, state: TestState | None, verbose: bool) -> Server:
    handler = type("BoundHandler", (Handler,), {"test_state": state, "verbose": verbose})
    return Server((host, port), handler, context)


def make_update_server(host: str, port: int, context: ssl.SSLContext, verbose: bool) -> Server:
    handler = type("BoundNoUpdateHandler", (NoUpdateHandler,), {"verbose": verbose})
    return Server((host, port), handler, context)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Serve the reference writing app over HTTPS.")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (loopback)")
    parser.add_argument("--port", type=int, default=8443, help="main port (default 8443)")
    parser.add_argument("--extra-port", type=int, action="append", default=[],
                        help="serve the same app on this port too (repeatable)")
    parser.add_argument("--update-port", type=int,
                        help="answer the development update endpoint (no update) on this port")
    parser.add_argument("--cert", type=Path, default=DEFAULT_CERT, help="PEM certificate")
    parser.add_argument("--key", type=Path, default=DEFAULT_KEY, help="PEM private key")
    parser.add_argument("--test", action="store_true", help="enable the /__test/ routes")
    parser.add_argument("--ready-file", type=Path, help="write the ports here once listening")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    args = parser.parse_args(argv)

    if not is_loopback(args.host):
        parser.error("the reference app listens on loopback addresses only")
    for path in (args.cert, args.key):
        if not path.is_file():
            parser.error(f"{path} does not exist; run scripts/dev-cert.sh first")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(str(args.cert), str(args.key))

    state = TestState() if args.test else None
    ports = [args.port] + [p for p in args.extra_port if p != args.port]
    servers: list[Server] = []
    try:
        for port in ports:
            servers.append(make_server(args.host, port, context, state, args.verbose))
        if args.update_port is not None and args.update_port not in ports:
            servers.append(make_update_server(args.host, args.update_port, context, args.verbose))
    except OSError as err:
        for srv in servers:
            srv.server_close()
        print(f"refapp: cannot listen on {args.host}: {err}", file=sys.stderr, flush=True)
        return 1

    stop = threading.Event()

    def on_signal(signum, _frame) -> None:
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    threads = [threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
               for srv in servers]
    for thread in threads:
        thread.start()

    bound = " ".join(str(srv.server_port) for srv in servers)
    if args.ready_file:
        tmp = args.ready_file.with_name(args.ready_file.name + ".tmp")
        tmp.write_text(bound + "\n")
        os.replace(tmp, args.ready_file)
    print(f"ready {bound}{' test' if args.test else ''}", flush=True)

    while not stop.wait(1.0):
        pass

    if state is not None:
        state.stopping.set()
    for srv in servers:
        srv.shutdown()
        srv.server_close()
    for thread in threads:
        thread.join(timeout=2.0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
