"""A restored window fits the output it opens on in a Wayland session, where the compositor leaves
a window's size to the window: under weston with a 1280x800 output, at scale 1 and at scale 2
(2560x1600 device pixels), a saved size larger than the output comes back no larger than the output,
as the record written at quit shows. The positions in the file are kept as they were."""

from __future__ import annotations

import json
import re
import signal

import pytest

from harness.deadline import WaitTimeout
from harness.refapp import APP_URL
from harness.shell import Shell, shell_binary
from harness.wayland import Compositor
from window_helpers import file_text, record, state_file

pytestmark = pytest.mark.needs_shell

START_TIMEOUT = 40.0


@pytest.fixture(scope="module")
def outputs(desktop, tmp_path_factory):
    """Headless weston compositors by the device pixels (width, height) and scale of their one
    output, started as asked."""
    started: dict[tuple[int, int, int], Compositor] = {}

    def get(width: int, height: int, scale: int) -> Compositor:
        key = (width, height, scale)
        if key not in started:
            # weston takes the output's size in logical pixels.
            started[key] = Compositor(tmp_path_factory.mktemp("weston"),
                                      output=(str(width // scale), str(height // scale)),
                                      scale=scale).start(desktop.base_env())
        return started[key]

    yield get
    for compositor in started.values():
        compositor.stop()


@pytest.fixture
def wayland_run(app, user_env, tmp_path):
    if not shell_binary().exists():
        pytest.skip(f"shell binary not built: {shell_binary()}")
    started = []

    def run(compositor: Compositor, saved: dict) -> tuple[dict, tuple[int, int]]:
        """Start the shell with `saved` as its record, quit it once its page has loaded, and
        return the record it wrote and the last window geometry it gave the compositor (the
        window as the user sees it, its own title bar included, in logical pixels)."""
        path = state_file(user_env)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(file_text({"main": saved}))
        env = dict(compositor.client_env(user_env.env), WAYLAND_DEBUG="client")
        shell = Shell(env, tmp_path / f"shell{len(started) + 1}")
        started.append(shell)
        seq = app.last_seq()
        shell.start()
        try:
            app.wait_for_load(START_TIMEOUT, href=APP_URL, after_seq=seq)
        except WaitTimeout as timeout:
            raise WaitTimeout(f"{timeout}\n{shell.describe()}") from None
        shell.proc.send_signal(signal.SIGTERM)  # a flushed quit, as the close button's
        assert shell.wait_exit(20) == 0, shell.describe()
        assert compositor.alive(), f"weston died; see {compositor.log}"
        told = re.findall(r"xdg_surface@\d+\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\)",
                          shell.stderr_text())
        assert told, "the shell never told the compositor its window geometry"
        return json.loads(path.read_text())["main"], (int(told[-1][0]), int(told[-1][1]))

    yield run
    for shell in started:
        shell.kill()


@pytest.mark.parametrize("output,saved", [
    pytest.param((1280, 800, 1), record(width=5000, height=4000, x=100, y=100, prev_x=7, prev_y=8), id="far-larger"),
    pytest.param((1280, 800, 1), record(width=2400, height=1500, x=0, y=0), id="saved-at-scale-2-restored-at-1"),
    pytest.param((2560, 1600, 2), record(width=5000, height=4000, x=100, y=100, prev_x=7, prev_y=8),
                 id="scale-2"),
])
def test_a_record_larger_than_the_output_comes_back_no_larger_than_it(outputs, wayland_run, output, saved):
    width, height, scale = output
    written, (shown_width, shown_height) = wayland_run(outputs(width, height, scale), saved)
    print(f"output {width}x{height} at scale {scale}: window {shown_width}x{shown_height}, wrote {written}")
    # The whole window, the title bar it draws included, fits the output; it is clamped, not
    # shrunk beyond it: it takes the output's whole width and height.
    assert (shown_width * scale, shown_height * scale) == (width, height)
    assert 0 < written["width"] <= width and 0 < written["height"] < height, written
    assert written["width"] == width, written
    # Sizes are device pixels: at scale 2 they are even.
    assert written["width"] % scale == 0 and written["height"] % scale == 0, written
    assert {k: written[k] for k in ("x", "y", "prev_x", "prev_y")} == {
        k: saved[k] for k in ("x", "y", "prev_x", "prev_y")}


def test_a_record_that_fits_is_restored_as_it_was(outputs, wayland_run):
    saved = record(width=1000, height=700, x=100, y=100)
    written, _ = wayland_run(outputs(1280, 800, 1), saved)
    assert written == saved
