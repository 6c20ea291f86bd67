"""A restored window fits the screen it opens on (X11): a saved size larger than the screen opens
no larger than the screen and wholly on it, and a saved place whose title bar would be out of
reach is moved back onto the screen. Sizes in the file are device pixels whatever the scale.

The X displays here run no window manager: windows then stand exactly where, and as large as, the
shell asks, as under window managers that do not keep windows on the screen themselves (the test
desktop's openbox does, and would hide what the shell asks for). Screens of 1280x800 and, for
GDK_SCALE=2, 1600x1200 (800x600 logical pixels, above the window's minimum size)."""

from __future__ import annotations

import json
import signal

import pytest

from harness.deadline import WaitTimeout, wait_until
from harness.desktop import Desktop
from harness.refapp import APP_URL
from harness.shell import WINDOW_TITLE, Shell
from harness.urlhandler import UserEnv
from window_helpers import file_text, record, state_file

pytestmark = pytest.mark.needs_shell

START_TIMEOUT = 40.0


@pytest.fixture(scope="module")
def bare_desktops(tmp_path_factory):
    """Desktops without a window manager, one per screen size, started as tests ask for them."""
    started: dict[str, Desktop] = {}

    def get(screen: str) -> Desktop:
        if screen not in started:
            started[screen] = Desktop(tmp_path_factory.mktemp("bare-desktop"), screen=f"{screen}x24",
                                      window_manager=False).start()
        return started[screen]

    yield get
    for desk in started.values():
        desk.stop()


def shown_window(display: str, pid: int):
    """The shell's mapped top-level window and its geometry: ((x, y), (width, height))."""
    from Xlib import X, display as xdisplay
    from Xlib.error import XError
    d = xdisplay.Display(display)
    try:
        net_pid, net_name = d.intern_atom("_NET_WM_PID"), d.intern_atom("_NET_WM_NAME")
        utf8 = d.intern_atom("UTF8_STRING")
        for child in d.screen().root.query_tree().children:
            try:
                owner = child.get_full_property(net_pid, X.AnyPropertyType)
                name = child.get_full_property(net_name, utf8)
                if (not owner or owner.value[0] != pid or not name or name.value.decode() != WINDOW_TITLE
                        or child.get_attributes().map_state != X.IsViewable):
                    continue
                geo = child.get_geometry()
                return (geo.x, geo.y), (geo.width, geo.height)
            except XError:
                continue
        return None
    finally:
        d.close()


class BareScreen:
    def __init__(self, desktop: Desktop, app, workdir) -> None:
        self.desktop = desktop
        self.app = app
        self.workdir = workdir
        self.user = UserEnv(workdir / "user", desktop.base_env())
        self.shell: Shell | None = None

    def save(self, saved: dict) -> None:
        path = state_file(self.user)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(file_text({"main": saved}))

    def start(self, scale: int = 1) -> Shell:
        env = dict(self.user.env)
        if scale != 1:
            env["GDK_SCALE"] = str(scale)
        seq = self.app.last_seq()
        self.shell = Shell(env, self.workdir / "shell").start()
        try:
            self.app.wait_for_load(START_TIMEOUT, href=APP_URL, after_seq=seq)
        except WaitTimeout as timeout:
            raise WaitTimeout(f"{timeout}\n{self.shell.describe()}") from None
        return self.shell

    def geometry(self):
        """Where the window stands and its size, once two looks a moment apart agree."""
        looks = []

        def steady():
            assert self.shell.alive(), self.shell.describe()
            now = shown_window(self.desktop.display, self.shell.pid)
            same = now is not None and looks and looks[-1] == now
            looks.append(now)
            return now if same else None

        return wait_until(steady, 15, "the window to stand still", interval=0.3, details=self.shell.describe)

    def quit_and_read(self) -> dict:
        # The termination signal quits through the flush like the close button.
        self.shell.proc.send_signal(signal.SIGTERM)
        assert self.shell.wait_exit(20) == 0, self.shell.describe()
        return json.loads(state_file(self.user).read_text())["main"]

    def stop(self) -> None:
        if self.shell is not None:
            self.shell.kill()


@pytest.fixture
def on_screen(bare_desktops, app, tmp_path):
    """on_screen("1280x800") gives the test's BareScreen, on a desktop with that screen."""
    screens = []

    def make(screen: str) -> BareScreen:
        assert not screens, "one screen per test"
        # The test's own directory, as the harness's user_env uses it: WebKit's sandbox puts
        # sockets under the runtime directory, whose path must stay short.
        screens.append(BareScreen(bare_desktops(screen), app, tmp_path))
        return screens[0]

    yield make
    for made in screens:
        made.stop()


@pytest.mark.parametrize("screen,scale,saved,expected", [
    pytest.param("1280x800", 1, record(width=5000, height=4000, x=100, y=100), ((0, 0), (1280, 800)),
                 id="far-larger"),
    pytest.param("1280x800", 1, record(width=1500, height=1100, x=40, y=30), ((0, 0), (1280, 800)),
                 id="from-a-1600x1200-screen"),
    pytest.param("1280x800", 1, record(width=1000, height=1100, x=40, y=30), ((40, 0), (1000, 800)),
                 id="too-high-only"),
    pytest.param("1600x1200", 2, record(width=5000, height=4000, x=100, y=100), ((0, 0), (1600, 1200)),
                 id="GDK_SCALE=2"),
])
def test_a_record_larger_than_the_screen_opens_on_it_at_most_as_large(on_screen, screen, scale, saved, expected):
    bare = on_screen(screen)
    bare.save(saved)
    bare.start(scale)
    geometry = bare.geometry()
    assert geometry == expected, bare.shell.describe()

    # The record written at quit holds the window as it stood, in device pixels.
    written = bare.quit_and_read()
    (x, y), (width, height) = expected
    assert (written["width"], written["height"], written["x"], written["y"]) == (width, height, x, y), written


@pytest.mark.parametrize("saved,expected", [
    pytest.param((200, -400), (200, 0), id="above-the-top"),
    pytest.param((-880, 100), (0, 100), id="off-the-left"),
    pytest.param((1260, 100), (380, 100), id="off-the-right"),
    pytest.param((100, 780), (100, 150), id="at-the-bottom"),
    pytest.param((-852, 740), (-852, 740), id="in-reach-stays"),
])
def test_a_window_whose_title_bar_is_out_of_reach_comes_back_onto_the_screen(on_screen, saved, expected):
    bare = on_screen("1280x800")
    bare.save(record(width=900, height=650, x=saved[0], y=saved[1]))
    bare.start()
    assert bare.geometry() == (expected, (900, 650)), bare.shell.describe()
