"""An isolated user environment with a fake default URL handler.

The shell hands external links to the desktop's default handler through GIO. Here that default
handler is a desktop file, registered only in the test user's XDG directories, whose program
appends every URL it is given to a file. Tests read that file to see what the shell opened.
"""

from __future__ import annotations

import os
import shlex
import stat
from pathlib import Path

from .deadline import wait_until

DESKTOP_ID = "moravel-e2e-url-recorder.desktop"

HANDLED_TYPES = (
    "x-scheme-handler/https",
    "x-scheme-handler/http",
    "x-scheme-handler/mailto",
    "x-scheme-handler/data",
    "x-scheme-handler/tel",
    # Registered so that a scheme the shell must never hand on would be seen if it did.
    "x-scheme-handler/steam",
    "x-scheme-handler/ssh",
    "text/plain",
    "application/octet-stream",
)


class UserEnv:
    """HOME and the XDG directories of one test, plus the URL recorder."""

    def __init__(self, root: Path, base_env: dict) -> None:
        self.root = root
        self.home = root / "home"
        self.config = self.home / ".config"
        self.data = self.home / ".local" / "share"
        self.cache = self.home / ".cache"
        self.runtime = root / "runtime"
        self.opened_file = root / "opened-urls.txt"
        for path in (self.home, self.config, self.data, self.cache, self.runtime):
            path.mkdir(parents=True, exist_ok=True)
        for path in (self.home, self.runtime):
            path.chmod(0o700)
        self.env = dict(base_env)
        self.env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(self.data),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_RUNTIME_DIR": str(self.runtime),
        })
        self._install_recorder()

    def _install_recorder(self) -> None:
        script = self.root / "record-url"
        # One write per URL; O_APPEND keeps lines whole even if two launches overlap.
        script.write_text("#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + shlex.quote(str(self.opened_file)) + "\n")
        script.chmod(script.stat().st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        apps = self.data / "applications"
        apps.mkdir(parents=True, exist_ok=True)
        exec_path = str(script).replace("\\", "\\\\").replace('"', '\\"')
        (apps / DESKTOP_ID).write_text(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=URL recorder for end-to-end tests\n"
            f"Exec=\"{exec_path}\" %u\n"
            "NoDisplay=true\n"
            "Terminal=false\n"
            "MimeType=" + ";".join(HANDLED_TYPES) + ";\n")
        mimeapps = "[Default Applications]\n" + "".join(f"{t}={DESKTOP_ID}\n" for t in HANDLED_TYPES)
        mimeapps += "\n[Added Associations]\n" + "".join(f"{t}={DESKTOP_ID};\n" for t in HANDLED_TYPES)
        (self.config / "mimeapps.list").write_text(mimeapps)
        (apps / "mimeapps.list").write_text(mimeapps)

    def opened_urls(self) -> list[str]:
        try:
            text = self.opened_file.read_text()
        except FileNotFoundError:
            return []
        return [line for line in text.split("\n") if line]

    def wait_opened(self, accepts, timeout: float, what: str) -> str:
        """Wait until the recorder got a URL for which accepts(url) is true; return it."""
        def check():
            for url in self.opened_urls():
                if accepts(url):
                    return url
            return None
        return wait_until(check, timeout, f"the default handler to receive {what}", interval=0.05,
                          details=lambda: f"handler received: {self.opened_urls()}")


def file_uri_matches(path: Path):
    """A file URL may reach the handler as a file:// URI or as a plain path."""
    uri = path.as_uri()
    return lambda url: url in (uri, str(path), "file://" + str(path))


def ensure_private(path: Path) -> None:
    mode = stat.S_IMODE(os.stat(path).st_mode)
    assert mode == 0o700, f"{path} has mode {oct(mode)}"
