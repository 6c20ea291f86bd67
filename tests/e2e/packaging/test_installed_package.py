"""The installed package, used the way a desktop uses it.

packaging/check.sh installs the deb and runs this module with MORAVEL_BIN set to the installed
executable. The program is started through the Exec line of its launcher entry, as a launcher
would start it; its window carries the WM_CLASS that the entry names, a second launch from the
entry hands over to the running window, and closing the window quits through the flush: the page
gets "moravel:quit" and the program exits with status 0.

A binary that no package installed (the ordinary end-to-end run) skips this module; with
MORAVEL_PACKAGE_CHECK=1, as packaging/check.sh sets it, that is a failure instead.
"""

from __future__ import annotations

import configparser
import os
import shlex
import shutil
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

import pytest

from harness.checks import events_named
from harness.refapp import APP_URL
from harness.shell import Shell, log_line_re, shell_binary

pytestmark = pytest.mark.needs_shell

START_TIMEOUT = 40.0
HANDOVER_TIMEOUT = 10.0
EXIT_TIMEOUT = 15.0
ICON_SIZES = ("16x16", "32x32", "48x48", "64x64", "128x128", "256x256")

FLUSHED = log_line_re("INFO", "moravel_lib::flush", "Quit: the page flushed its drafts")


@dataclass
class InstalledPackage:
    name: str
    binary: Path
    files: set[str]
    app_id: str
    entry: dict[str, str]


def dpkg_query(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run(["dpkg-query", *args], capture_output=True, text=True, timeout=30)


def owning_package(path: Path) -> str | None:
    try:
        found = dpkg_query("-S", str(path))
    except FileNotFoundError:
        return None
    if found.returncode != 0:
        return None
    return found.stdout.split(":", 1)[0].strip()


def read_entry(path: Path) -> dict[str, str]:
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


@pytest.fixture(scope="module")
def package() -> InstalledPackage:
    binary = shell_binary()
    name = owning_package(binary)
    if name is None:
        message = f"{binary} was not installed by a package; packaging/check.sh runs this module on the deb"
        if os.environ.get("MORAVEL_PACKAGE_CHECK") == "1":
            pytest.fail(message)
        pytest.skip(message)
    listed = dpkg_query("-L", name)
    assert listed.returncode == 0, listed.stderr
    files = {line for line in listed.stdout.splitlines() if line and Path(line).is_file()}
    entries = sorted(f for f in files if f.startswith("/usr/share/applications/") and f.endswith(".desktop"))
    assert len(entries) == 1, f"package {name} installs {len(entries)} launcher entries: {entries}"
    app_id = Path(entries[0]).stem
    return InstalledPackage(name, binary, files, app_id, read_entry(Path(entries[0])))


def launch_argv(package: InstalledPackage, env: dict) -> list[str]:
    """The entry's Exec line as a launcher runs it: words, the program looked up on PATH."""
    argv = shlex.split(package.entry["Exec"])
    program = shutil.which(argv[0], path=env.get("PATH"))
    assert program is not None, f"Exec program {argv[0]!r} is not on PATH {env.get('PATH')}"
    return [program, *argv[1:]]


def wm_class(display: str, wid: int) -> tuple[str, str] | None:
    from Xlib import display as xdisplay
    d = xdisplay.Display(display)
    try:
        return d.create_resource_object("window", wid).get_wm_class()
    finally:
        d.close()


def test_launcher_entry_starts_the_installed_program_and_names_installed_icons(package, user_env):
    entry = package.entry
    argv = launch_argv(package, user_env.env)
    assert Path(argv[0]).resolve() == package.binary.resolve()
    # The program takes no arguments and a later launch only hands over: no field codes.
    assert argv[1:] == [], f"Exec passes arguments: {entry['Exec']!r}"
    assert shutil.which(entry["TryExec"], path=user_env.env.get("PATH")) == argv[0]
    assert entry["StartupWMClass"] == package.app_id
    assert entry["Icon"] == package.app_id
    for size in ICON_SIZES:
        assert f"/usr/share/icons/hicolor/{size}/apps/{entry['Icon']}.png" in package.files, size
    assert f"/usr/share/icons/hicolor/scalable/apps/{entry['Icon']}.svg" in package.files
    # Notifications name the executable's file name as their icon: it is installed under that
    # name as well.
    icon = package.binary.name
    for size in ICON_SIZES:
        assert f"/usr/share/icons/hicolor/{size}/apps/{icon}.png" in package.files, size
    assert f"/usr/share/icons/hicolor/scalable/apps/{icon}.svg" in package.files
    assert f"/usr/share/metainfo/{package.app_id}.metainfo.xml" in package.files


def start_from_entry(package: InstalledPackage, env: dict, workdir: Path, app) -> tuple[Shell, dict, list[str]]:
    """Start the program as its launcher entry does; wait for its window and the app's first load."""
    argv = launch_argv(package, env)
    shell = Shell(env, workdir, binary=Path(argv[0]))
    # The log lives under the installed build's own identifier, whatever the harness assumes.
    shell.log_path = Path(env["XDG_DATA_HOME"]) / package.app_id / "logs" / "Moravel.log"
    shell.start()
    try:
        shell.wait_for_window(START_TIMEOUT)
        load = app.wait_for_load(START_TIMEOUT, href=APP_URL)
    except BaseException:
        shell.kill()
        raise
    return shell, load, argv


def test_window_class_is_the_one_its_entry_names(package, desktop, app, user_env, tmp_path):
    shell, _, _ = start_from_entry(package, user_env.env, tmp_path / "shell", app)
    try:
        # Docks and task bars match the window to the launcher entry through WM_CLASS, which
        # StartupWMClass names: both parts are the app id.
        assert wm_class(desktop.display, shell.current_window()) == (package.app_id, package.app_id)
    finally:
        shell.kill()


def test_started_from_its_entry_it_shows_the_app_hands_over_and_quits_through_the_flush(
        package, app, user_env, tmp_path):
    env = user_env.env
    shell, load, argv = start_from_entry(package, env, tmp_path / "shell", app)
    try:
        started = time.monotonic()
        second = subprocess.run(argv, env=env, cwd=tmp_path, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=30)
        assert second.returncode == 0, second
        assert time.monotonic() - started < HANDOVER_TIMEOUT
        assert shell.alive() and len(shell.find_windows()) == 1, shell.describe()

        shell.close_via_wm()
        status = shell.wait_exit(EXIT_TIMEOUT)
        assert status == 0, shell.describe()
        quits = events_named(app, "moravel:quit")
        assert len(quits) == 1 and quits[0]["page"] == load["page"], app.describe()
        saved = app.observations("drafts-saved")
        assert len(saved) == 1 and saved[0]["ok"] is True and saved[0]["reason"] == "quit", saved
        assert len(shell.log_matches(FLUSHED)) == 1, shell.describe()
    finally:
        shell.kill()
