"""Files dropped on the window stop at the toolkit; text and link drags reach the page.

A real toolkit window offers the drag (harness.drag.DragSource) and the XTEST pointer carries it
onto the shell's window. The reference page accepts drops anywhere and reports every drop and
drag-enter it sees, so a file drop let through would be reported.
"""

from __future__ import annotations

import time

import pytest

from harness.checks import assert_page_stayed
from harness.drag import DragSource, xtest_drag

pytestmark = pytest.mark.needs_shell

# Time for a drop that was wrongly let through to reach the page, load or open something.
SETTLE = 1.5


@pytest.fixture
def drag_source(home_shell):
    started: list[DragSource] = []

    def start(*offer: str) -> DragSource:
        source = DragSource(home_shell.env, *offer).start()
        started.append(source)
        return source

    yield start
    for source in started:
        source.stop()


def drop_point(shell) -> tuple[int, int]:
    """The middle of the shell's window: the page's editor."""
    x, y, width, height = shell.window_geometry()
    return x + width // 2, y + height // 2


def drag_onto_shell(shell, source: DragSource) -> None:
    xtest_drag(shell.env, source.centre(), drop_point(shell))
    source.wait_drag_end()


def assert_drop_stopped(shell, app) -> None:
    # The drag's motion still reached the page, as a drag carrying files.
    enter = app.wait_for(lambda o: o["kind"] == "drag-enter", 10, "the page to see the drag come in")
    assert "Files" in enter["types"] or "text/uri-list" in enter["types"], enter
    time.sleep(SETTLE)
    assert app.observations("drop") == [], "a file drop reached the page"
    assert shell.alive(), shell.describe()
    assert_page_stayed(app, shell.home_page)
    assert shell.new_opened() == []
    assert app.observations("page-error") == []


def test_a_file_drop_never_reaches_the_page(home_shell, app, drag_source, tmp_path):
    notes = tmp_path / "drop me 50%.txt"
    notes.write_text("a local file\n")
    other = tmp_path / "café.md"
    other.write_text("another\n")
    source = drag_source("--uris", notes.as_uri(), other.as_uri())
    drag_onto_shell(home_shell, source)
    assert_drop_stopped(home_shell, app)


# Lists as other programs may write them. The web view makes a local file name of each of these
# lines (it ignores the host and strips these spaces), so each is a file drop.
@pytest.mark.parametrize("line", [
    pytest.param("file://otherhost{path}", id="another-host"),
    pytest.param("\vfile://{path}", id="vertical-tab"),
    pytest.param("\ffile://{path}\f", id="form-feed"),
    pytest.param("\u3000file://{path}", id="ideographic-space"),
])
def test_a_list_the_web_view_reads_as_files_never_reaches_the_page(home_shell, app, drag_source, tmp_path, line):
    notes = tmp_path / "notes.txt"
    notes.write_text("a local file\n")
    source = drag_source("--uri-list", line.format(path=notes) + "\r\n")
    drag_onto_shell(home_shell, source)
    assert_drop_stopped(home_shell, app)


@pytest.mark.parametrize("offer,check", [
    pytest.param(("--text", "a thought worth keeping"),
                 lambda drop: drop["text"] == "a thought worth keeping" and "text/plain" in drop["types"],
                 id="text"),
    pytest.param(("--uris", "https://moravel.test/dragged-link"),
                 lambda drop: "text/uri-list" in drop["types"] and drop["files"] == 0,
                 id="link"),
])
def test_text_and_link_drags_reach_the_page(home_shell, app, drag_source, offer, check):
    source = drag_source(*offer)
    drag_onto_shell(home_shell, source)
    drop = app.wait_for(lambda o: o["kind"] == "drop", 10, "the page to receive the drop")
    assert check(drop), drop
    time.sleep(SETTLE)
    assert len(app.observations("drop")) == 1
    assert_page_stayed(app, home_shell.home_page)
    assert home_shell.new_opened() == []
