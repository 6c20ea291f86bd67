"""The test desktop shows the programs under test only the handlers a test registers: none of the
machine's own desktop files, whatever is installed on it. None of these needs the shell."""

from __future__ import annotations

import re
import subprocess
from pathlib import Path

import pytest

from harness.urlhandler import DESKTOP_ID, HANDLED_TYPES


def handlers(env: dict, mime_type: str) -> set[str]:
    """The desktop files GIO offers for mime_type, as the shell's lookup sees them."""
    result = subprocess.run(["gio", "mime", mime_type], env=env, capture_output=True, text=True, timeout=15)
    assert result.returncode == 0, result.stderr
    return set(re.findall(r"[\w.+-]+\.desktop", result.stdout))


@pytest.mark.parametrize("mime_type", HANDLED_TYPES + ("image/png", "x-scheme-handler/irc"))
def test_only_the_registered_handler_is_seen(user_env, mime_type):
    expected = {DESKTOP_ID} if mime_type in HANDLED_TYPES else set()
    assert handlers(user_env.env, mime_type) == expected


def test_without_the_recorder_nothing_handles_web_links(user_env):
    for path in (user_env.config / "mimeapps.list", user_env.data / "applications" / "mimeapps.list"):
        path.write_text("[Default Applications]\n")
    (user_env.data / "applications" / DESKTOP_ID).unlink()
    for mime_type in ("x-scheme-handler/https", "x-scheme-handler/http", "text/plain"):
        assert handlers(user_env.env, mime_type) == set(), mime_type


def test_system_directories_hold_no_desktop_entries_or_defaults(user_env):
    env = user_env.env
    data_dirs = [Path(d) for d in env["XDG_DATA_DIRS"].split(":") if d]
    config_dirs = [Path(d) for d in env["XDG_CONFIG_DIRS"].split(":") if d]
    assert data_dirs and config_dirs
    for directory in data_dirs + config_dirs:
        assert not directory.is_relative_to("/usr") and not directory.is_relative_to("/etc"), directory
        assert not (directory / "applications").exists(), directory
        assert not (directory / "mimeapps.list").exists(), directory
    # What the toolkit needs is still there: the settings schemas and the MIME database.
    assert any((d / "glib-2.0" / "schemas" / "gschemas.compiled").is_file() for d in data_dirs)
    assert any((d / "mime" / "mime.cache").is_file() for d in data_dirs)
