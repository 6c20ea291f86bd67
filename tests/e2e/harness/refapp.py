"""The reference writing app in test mode: the server process and a client for its test routes."""

from __future__ import annotations

import json
import os
import select
import ssl
import subprocess
import time
import urllib.error
import urllib.request
from pathlib import Path

from .deadline import wait_until
from .desktop import stop_process

REPO = Path(__file__).resolve().parents[3]
SERVER = REPO / "refapp" / "server.py"
CERT = REPO / ".dev" / "tls" / "localhost.pem"
KEY = REPO / ".dev" / "tls" / "localhost.key"

MAIN_PORT = 8443
EXTRA_PORT = 8445
APP_URL = f"https://localhost:{MAIN_PORT}/"
# A second name of the same server, and so another site: what the app embeds or links to. Names
# under .localhost resolve to loopback, and the development certificate carries this one.
EMBED_HOST = "embed.localhost"
EMBED_ORIGIN = f"https://{EMBED_HOST}:{MAIN_PORT}"


class RefAppServer:
    """Runs refapp/server.py --test on the main port and the extra port."""

    def __init__(self, workdir: Path, env: dict) -> None:
        self.workdir = workdir
        self.env = env
        self.proc: subprocess.Popen | None = None
        self.log = workdir / "refapp.log"
        # Every process this object started; stop() ends them all, so a server started again
        # (after a test stopped it) cannot outlive the run.
        self._started: list[subprocess.Popen] = []

    def start(self, timeout: float = 20.0) -> "RefAppServer":
        if self.proc is not None and self.proc.poll() is None:
            raise RuntimeError("the reference server is already running")
        if not CERT.is_file() or not KEY.is_file():
            subprocess.run(["bash", str(REPO / "scripts" / "dev-cert.sh")], check=True, timeout=60)
        self.workdir.mkdir(parents=True, exist_ok=True)
        err = open(self.log, "ab")
        try:
            self.proc = subprocess.Popen(
                ["/usr/bin/python3", str(SERVER), "--test", "--port", str(MAIN_PORT),
                 "--extra-port", str(EXTRA_PORT), "--cert", str(CERT), "--key", str(KEY)],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err, env=self.env)
        finally:
            err.close()
        self._started.append(self.proc)
        assert self.proc.stdout is not None
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                stop_process(self.proc)
                raise RuntimeError(f"reference server did not become ready: {self.log.read_text()[-2000:]}")
            if select.select([fd], [], [], min(left, 0.5))[0]:
                chunk = os.read(fd, 256)
                if not chunk and self.proc.poll() is not None:
                    continue
                line += chunk
        if not line.startswith(b"ready"):
            stop_process(self.proc)
            raise RuntimeError(f"unexpected first line from the reference server: {line!r}")
        return self

    def stop(self) -> None:
        for proc in self._started:
            stop_process(proc, grace=5)
            if proc.stdout is not None:
                proc.stdout.close()
        self._started = [p for p in self._started if p.poll() is None]


class RefAppClient:
    """Talks to the reference server's /__test/ routes."""

    def __init__(self, port: int = MAIN_PORT) -> None:
        # The certificate names 127.0.0.1 too; talking to it directly avoids depending on how
        # localhost resolves.
        self.base = f"https://127.0.0.1:{port}"
        self.ctx = ssl.create_default_context(cafile=str(CERT))

    def _request(self, method: str, path: str, body: object = None, timeout: float = 10.0):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, context=self.ctx, timeout=timeout) as res:
                return res.status, self._decode(res.read())
        except urllib.error.HTTPError as err:
            return err.code, self._decode(err.read())

    @staticmethod
    def _decode(raw: bytes):
        """JSON when the body is JSON, else its text (None when empty)."""
        if not raw:
            return None
        try:
            return json.loads(raw)
        except ValueError:
            return raw.decode(errors="replace")

    def reset(self) -> None:
        status, _ = self._request("POST", "/__test/reset", {})
        assert status == 204, f"reset failed: {status}"

    def configure(self, **config) -> dict:
        status, body = self._request("POST", "/__test/config", config)
        assert status == 200, f"config {config} refused: {status} {body}"
        return body

    def observations(self, kind: str | None = None) -> list[dict]:
        status, body = self._request("GET", "/__test/observations")
        assert status == 200, f"observations: {status} {body}"
        return [o for o in body if kind is None or o.get("kind") == kind]

    def command(self, action: str, **args) -> int:
        status, body = self._request("POST", "/__test/command", dict(action=action, **args))
        assert status == 200, f"command {action} {args} refused: {status} {body}"
        return body["seq"]

    # -- waiting ----------------------------------------------------------------------------

    def describe(self, last: int = 25) -> str:
        try:
            obs = self.observations()
        except Exception as err:
            return f"(observations unavailable: {err})"
        lines = [json.dumps({k: v for k, v in o.items() if k not in ("timing", "userAgent")})
                 for o in obs[-last:]]
        return "page observations (last %d of %d):\n  " % (len(lines), len(obs)) + "\n  ".join(lines)

    def wait_for(self, predicate, timeout: float, what: str) -> dict:
        """First observation matching predicate."""
        def check():
            for obs in self.observations():
                if predicate(obs):
                    return obs
            return None
        return wait_until(check, timeout, what, interval=0.1, details=self.describe)

    def wait_for_load(self, timeout: float, href: str | None = None, after_seq: int = 0) -> dict:
        return self.wait_for(
            lambda o: o["kind"] == "load" and o["seq"] > after_seq and (href is None or o.get("href") == href),
            timeout, f"a page load{' of ' + href if href else ''}")

    def ping(self, timeout: float = 10.0) -> dict:
        """Ask the page who and where it is; returns its answer."""
        seq = self.command("ping")
        return self.wait_for(lambda o: o["kind"] == "command-result" and o.get("cmd") == seq
                             and o.get("action") == "ping", timeout, f"the page to answer ping #{seq}")

    def last_seq(self) -> int:
        obs = self.observations()
        return obs[-1]["seq"] if obs else 0
