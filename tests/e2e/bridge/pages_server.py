#!/usr/bin/python3
"""The reference app's server, unchanged, that also serves the page-bridge test pages.

The pages live in refapp/static/tests/bridge/ and are served as they are at /tests/bridge/<name>
on every port of the server. Everything else is the reference server's own handling, so the app
page and the /__test/ routes behave exactly as in the other end-to-end tests.
"""

from __future__ import annotations

import importlib.util
import sys
import urllib.parse
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
PAGES = REPO / "refapp" / "static" / "tests" / "bridge"
PREFIX = "/tests/bridge/"
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8"}

_spec = importlib.util.spec_from_file_location("refapp_server", REPO / "refapp" / "server.py")
server = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(server)


class Handler(server.Handler):
    def _get(self, head_only: bool) -> None:
        path = urllib.parse.urlsplit(self.path).path
        if not path.startswith(PREFIX):
            super()._get(head_only)
            return
        name = path[len(PREFIX):]
        page = PAGES / name
        if "/" in name or page.suffix not in TYPES or not page.is_file():
            self._send(404, b"not found\n", "text/plain; charset=utf-8", head_only)
            return
        self._send(200, page.read_bytes(), TYPES[page.suffix], head_only)


# make_server() binds the handler class it finds in its module at call time.
server.Handler = Handler

if __name__ == "__main__":
    sys.exit(server.main())
