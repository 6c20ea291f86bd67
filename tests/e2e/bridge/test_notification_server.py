"""The page's notification as a real notification server shows it: Debian's dunst on the test
desktop, looking icons up in the XDG icon theme like any desktop's server, shows the bubble with
the shell's icon from the installed files.

The icons come from an installation of the build: the installed package where the shell binary
belongs to one (packaging/check.sh runs this module on the deb), else `cmake --install` of the
build tree into a prefix whose share/ leads the server's XDG_DATA_DIRS. In that prefix the
hicolor theme gets the theme's index.theme, which on a real system the theme's own package puts
beside the installed icons (the server reads a theme's folders only where its index is).
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

import pytest

from harness.deadline import wait_until
from harness.desktop import stop_process
from harness.shell import shell_binary

pytestmark = pytest.mark.needs_shell

BACKGROUND = (0x20, 0x30, 0x40)

DUNSTRC = f"""[global]
    enable_recursive_icon_lookup = true
    icon_theme = hicolor
    icon_position = left
    # The server draws theme icons at this size; it picks the 16 px file for it and draws it
    # unscaled, so the bubble holds the file's very pixels.
    min_icon_size = 16
    max_icon_size = 16
    scale = 1
    width = 420
    origin = top-right
    offset = 20x20
    font = Monospace 10
    frame_width = 0

[urgency_normal]
    background = "#{BACKGROUND[0]:02x}{BACKGROUND[1]:02x}{BACKGROUND[2]:02x}"
    foreground = "#ffffff"
    timeout = 0
"""


@dataclass
class InstalledIcons:
    data_dir: Path | None  # a data directory to put first on XDG_DATA_DIRS; None: the system's
    icon_root: Path  # where the installed hicolor icons are, as resolved on disk


def owned_by_a_package(path: Path) -> bool:
    try:
        found = subprocess.run(["dpkg-query", "-S", str(path)], capture_output=True, text=True, timeout=30)
    except FileNotFoundError:
        return False
    return found.returncode == 0


@pytest.fixture(scope="module")
def installed_icons(tmp_path_factory) -> InstalledIcons:
    binary = shell_binary().resolve()
    if owned_by_a_package(binary):
        # The harness's data directories lead to the system's icons.
        return InstalledIcons(None, Path("/usr/share/icons/hicolor"))
    if os.environ.get("MORAVEL_PACKAGE_CHECK") == "1":
        pytest.fail(f"{binary} was not installed by a package")
    build = binary.parents[1]
    if not (build / "CMakeCache.txt").exists():
        pytest.skip(f"{binary} is neither packaged nor in a build tree to install from")
    prefix = tmp_path_factory.mktemp("installed")
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True, capture_output=True,
                   timeout=120)
    theme = prefix / "share" / "icons" / "hicolor"
    shutil.copy("/usr/share/icons/hicolor/index.theme", theme / "index.theme")
    return InstalledIcons(prefix / "share", theme)


class Dunst:
    """dunst on the test desktop and session bus, with its debug output in a file."""

    def __init__(self, env: dict, workdir: Path) -> None:
        self.env = env
        self.log = workdir / "dunst.log"
        config = workdir / "dunstrc"
        config.write_text(DUNSTRC)
        with open(self.log, "wb") as out:
            self.proc = subprocess.Popen(["dunst", "-config", str(config), "-verbosity", "debug"], env=env,
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        wait_until(lambda: self.proc.poll() is not None or self._owns_name(), 20,
                   "dunst to own org.freedesktop.Notifications", details=self.describe)
        assert self.proc.poll() is None, self.describe()

    def _bus(self):
        import dbus
        return dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])

    def _owns_name(self) -> bool:
        bus = self._bus()
        try:
            return bool(bus.name_has_owner("org.freedesktop.Notifications"))
        finally:
            bus.close()

    def _command(self, method: str):
        import dbus
        bus = self._bus()
        try:
            server = bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
            return getattr(dbus.Interface(server, "org.dunstproject.cmd0"), method)()
        finally:
            bus.close()

    def close_all_and_read_history(self) -> list[dict]:
        """Closes what is shown (which files it in the history) and returns the history."""
        self._command("NotificationCloseAll")
        history = wait_until(lambda: self._command("NotificationListHistory") or None, 10, "dunst's history")
        return [{str(k): v for k, v in entry.items()} for entry in history]

    def output(self) -> str:
        return self.log.read_text(errors="replace")

    def describe(self) -> str:
        return "dunst's output:\n" + self.output()[-3000:]

    def stop(self) -> None:
        stop_process(self.proc)


@pytest.fixture
def dunst(desktop, installed_icons, tmp_path):
    env = desktop.base_env()
    if installed_icons.data_dir is not None:
        env["XDG_DATA_DIRS"] = f"{installed_icons.data_dir}:{env['XDG_DATA_DIRS']}"
    server = Dunst(env, tmp_path)
    yield server
    server.stop()


def dunst_window(display: str):
    """The mapped window dunst draws its bubbles in (override-redirect, class Dunst)."""
    from Xlib import X, display as xdisplay
    from Xlib.error import XError
    d = xdisplay.Display(display)
    try:
        for child in d.screen().root.query_tree().children:
            try:
                if child.get_wm_class() == ("Dunst", "Dunst") and child.get_attributes().map_state == X.IsViewable:
                    geo = child.get_geometry()
                    return child.id, geo.width, geo.height
            except XError:
                continue
        return None
    finally:
        d.close()


def window_pixels(display: str, wid: int, width: int, height: int) -> list[list[tuple[int, int, int]]]:
    from Xlib import X, display as xdisplay
    d = xdisplay.Display(display)
    try:
        image = d.create_resource_object("window", wid).get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        # 24-bit colour in 32-bit pixels, blue first.
        return [[(data[(y * width + x) * 4 + 2], data[(y * width + x) * 4 + 1], data[(y * width + x) * 4])
                 for x in range(width)] for y in range(height)]
    finally:
        d.close()


def icon_over_background(icon: Path, env: dict) -> list[list[tuple[int, int, int]]]:
    """The icon file as it looks drawn on the bubble's background, row by row."""
    background = "#{:02x}{:02x}{:02x}".format(*BACKGROUND)
    size = subprocess.run(["identify", "-format", "%w %h", str(icon)], env=env, check=True, capture_output=True,
                          text=True, timeout=30).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", str(icon), "-background", background, "-flatten", "-depth", "8", "rgb:-"],
                         env=env, check=True, capture_output=True, timeout=30).stdout
    assert len(raw) == width * height * 3, (len(raw), width, height)
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def find_image(haystack, needle, tolerance: int = 24) -> tuple[int, int] | None:
    """Where needle appears in haystack, every pixel within tolerance per channel."""
    def close(a, b) -> bool:
        return all(abs(p - q) <= tolerance for p, q in zip(a, b))

    height, width = len(needle), len(needle[0])
    # Candidates by a handful of the icon's pixels that differ from the background, then all.
    probes = [(x, y) for y in range(0, height, 5) for x in range(0, width, 5) if not close(needle[y][x], BACKGROUND)]
    assert probes, "the icon is invisible on the background"
    for top in range(len(haystack) - height + 1):
        for left in range(len(haystack[0]) - width + 1):
            if not all(close(haystack[top + y][left + x], needle[y][x]) for x, y in probes):
                continue
            if all(close(haystack[top + y][left + x], needle[y][x]) for y in range(height) for x in range(width)):
                return left, top
    return None


def test_the_page_notification_shows_the_installed_icon(page, dunst, installed_icons, desktop, tmp_path):
    report = page.visit("notifications.html", "bridge-notifications",
                        {"notifications": [["Draft saved", {"body": "Your draft is safe."}]]})
    assert report["rejections"] == []

    shown = wait_until(lambda: dunst_window(desktop.display), 15, "dunst to show the bubble", details=dunst.describe)
    wid, width, height = shown
    # The file the server picked (it says so in its debug output) is one of the installed icons.
    found = wait_until(lambda: re.search(r"^INFO: Found icon at (.*)$", dunst.output(), re.MULTILINE), 10,
                       "dunst to look the icon up", details=dunst.describe)
    assert found.group(1) != "(null)", f"dunst found no icon for the notification\n{dunst.describe()}"
    picked = Path(os.path.realpath(found.group(1)))
    assert picked.parent.parent.parent == installed_icons.icon_root.resolve(), dunst.describe()
    assert picked.name == "moravel.png" and picked.parent.name == "apps", dunst.describe()

    # The bubble, drawn: that icon is in it, each pixel within a few levels of the file's.
    icon = icon_over_background(picked, desktop.base_env())
    subprocess.run(["import", "-window", str(wid), str(tmp_path / "bubble.png")], env=desktop.base_env(),
                   check=True, capture_output=True, timeout=30)
    wait_until(lambda: find_image(window_pixels(desktop.display, wid, width, height), icon), 10,
               "the installed icon in the bubble", details=lambda: f"see {tmp_path / 'bubble.png'}\n{dunst.describe()}")

    # The server's own account: which notification it showed, and the icon file it resolved.
    history = dunst.close_all_and_read_history()
    assert len(history) == 1, history
    shown = history[0]
    assert (str(shown["appname"]), str(shown["summary"]), str(shown["body"])) == (
        "moravel", "Draft saved", "Your draft is safe."), shown
    resolved = Path(os.path.realpath(str(shown["icon_path"])))
    assert resolved == picked, dunst.describe()
    if installed_icons.data_dir is None:
        assert owned_by_a_package(resolved), f"{resolved} belongs to no package"
