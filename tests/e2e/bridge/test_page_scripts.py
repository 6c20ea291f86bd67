"""The scripts the shell puts into every page: new-window links, alert and confirm, the web
inspector shortcut and the page zoom keys."""

from __future__ import annotations

import time

import pytest

from harness.checks import assert_page_stayed
from harness.refapp import APP_URL

pytestmark = pytest.mark.needs_shell

# Time for something that should not happen (a handler launch, a navigation) to show up.
SETTLE = 1.5


def go_home(page) -> dict:
    seq = page.client.last_seq()
    page.show(APP_URL)
    page.client.wait_for_load(20, href=APP_URL, after_seq=seq)
    page.client.reset()
    return page.client.ping()


def click_link(page, url: str, target: str) -> dict:
    seq = page.client.command("click-link", url=url, target=target)
    return page.client.wait_for(lambda o: o.get("kind") == "command-result" and o.get("cmd") == seq
                                and o.get("stage") == "clicked", 10, f"the click on {url}")


def test_a_new_window_https_link_opens_outside_and_the_page_stays(page):
    home = go_home(page)
    clicked = click_link(page, "https://moravel.test/blog/post?x=1", "_blank")
    assert clicked["defaultPrevented"] is True
    page.user.wait_opened(lambda url: url == "https://moravel.test/blog/post?x=1", 10, "the blog post")
    time.sleep(SETTLE)
    assert page.user.opened_urls()[page.opened_start:] == ["https://moravel.test/blog/post?x=1"]
    assert_page_stayed(page.client, home)


def test_a_new_window_http_link_does_nothing(page):
    home = go_home(page)
    clicked = click_link(page, "http://moravel.test/plain", "_blank")
    assert clicked["defaultPrevented"] is True
    time.sleep(SETTLE)
    assert page.user.opened_urls()[page.opened_start:] == []
    assert_page_stayed(page.client, home)
    assert page.client.observations("page-error") == []


def shell_windows(page) -> list[tuple[int, str]]:
    """Every managed window of the shell's process, with its title."""
    from Xlib import X, display as xdisplay
    d = xdisplay.Display(page.shell.env["DISPLAY"])
    try:
        root = d.screen().root
        listed = root.get_full_property(d.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        found = []
        for wid in (listed.value if listed else []):
            win = d.create_resource_object("window", wid)
            pid = win.get_full_property(d.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
            name = win.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
            if pid and pid.value and pid.value[0] == page.shell.pid:
                found.append((wid, name.value.decode() if name else ""))
        return found
    finally:
        d.close()


def test_alert_shows_nothing_and_confirm_is_refused(page):
    before = shell_windows(page)
    report = page.visit("dialogs.html", "bridge-dialogs", {})
    assert report["alertReturned"] == "undefined"
    assert report["confirmTruthy"] is True and report["confirmIsPromise"] is True
    assert report["confirm"] == {"state": "rejected", "error": "Command plugin:dialog|confirm not allowed by ACL"}
    time.sleep(0.5)
    assert shell_windows(page) == before


def test_ctrl_shift_i_opens_the_inspector_and_closes_it_again(page):
    first = page.visit("viewport.html", "bridge-viewport", {})
    ident, full = first["id"], first["height"]

    def press_and_wait(presses: int, docked: bool) -> dict:
        page.focus_page()
        page.xdotool("key", "--clearmodifiers", "ctrl+shift+i")
        return page.client.wait_for(
            lambda o: o.get("kind") == "bridge-viewport" and o.get("id") == ident and o.get("presses") == presses
            and (o["height"] < full) == docked, 15,
            f"the viewport {'under a docked inspector' if docked else 'at full height'} after {presses} presses")

    opened = press_and_wait(1, True)
    assert opened["width"] == first["width"]
    closed = press_and_wait(2, False)
    assert closed["height"] == full


def wait_zoom(page, ident: str, zoom: float, after: int, what: str) -> dict:
    return page.client.wait_for(
        lambda o: o.get("kind") == "bridge-zoom" and o.get("id") == ident and o["seq"] > after
        and abs(o["zoom"] - zoom) < 0.02, 10, f"zoom {zoom} after {what}")


@pytest.fixture
def unzoomed(page):
    """The view at zoom 1 before and after the test, whatever an earlier one left behind."""
    def reset():
        answer = page.calls([["plugin:webview|set_webview_zoom", {"value": 1}]])
        assert answer["results"][0]["state"] == "resolved", answer
    reset()
    yield page
    reset()


def test_zoom_keys_and_ctrl_wheel_zoom_the_page_in_steps(unzoomed):
    page = unzoomed
    report = page.visit("zoom.html", "bridge-zoom", {})
    ident = report["id"]
    assert report["zoom"] == 1 and report["scrollY"] == 0
    page.focus_page()
    steps = [
        (["key", "--clearmodifiers", "ctrl+equal"], 1.2, "Ctrl+="),
        (["keydown", "ctrl", "click", "4", "keyup", "ctrl"], 1.4, "Ctrl with the wheel up"),
        (["key", "--clearmodifiers", "ctrl+minus"], 1.2, "Ctrl+-"),
        (["key", "--clearmodifiers", "ctrl+plus"], 1.4, "Ctrl++"),
        (["keydown", "ctrl", "click", "5", "keyup", "ctrl"], 1.2, "Ctrl with the wheel down"),
        (["key", "--clearmodifiers", "ctrl+0"], 1.0, "Ctrl+0"),
    ] + [(["key", "--clearmodifiers", "ctrl+minus"], z, "Ctrl+- towards the lower bound") for z in (0.8, 0.6, 0.4, 0.2)]
    seen = page.client.last_seq()
    for action, zoom, what in steps:
        page.xdotool(*action)
        seen = wait_zoom(page, ident, zoom, seen, what)["seq"]
        # Ctrl with the wheel zooms instead of scrolling.
        assert page.client.observations("bridge-zoom")[-1]["scrollY"] == 0
    page.xdotool("key", "--clearmodifiers", "ctrl+minus")
    time.sleep(SETTLE)
    last = page.client.observations("bridge-zoom")[-1]
    assert abs(last["zoom"] - 0.2) < 0.02, "the zoom went below 0.2"
    # The key handler cancels nothing: the page saw every zoom key, none of them cancelled.
    keys = [k for k in last["keys"] if k["key"] in ("=", "-", "+", "0")]
    assert [k["key"] for k in keys] == ["=", "-", "+", "0", "-", "-", "-", "-", "-"]
    assert not any(k["defaultPrevented"] for k in keys)
    assert last["wheels"] == 2
    page.xdotool("key", "--clearmodifiers", "ctrl+0")
    wait_zoom(page, ident, 1.0, last["seq"], "the final Ctrl+0")


def test_a_new_document_counts_on_from_the_current_zoom(unzoomed):
    page = unzoomed
    first = page.visit("zoom.html", "bridge-zoom", {})
    page.focus_page()
    page.xdotool("key", "--clearmodifiers", "ctrl+equal")
    wait_zoom(page, first["id"], 1.2, first["seq"], "Ctrl+=")
    second = page.visit("zoom.html", "bridge-zoom", {})
    assert abs(second["zoom"] - 1.2) < 0.02, "the zoom did not stay with the view"
    page.focus_page()
    page.xdotool("key", "--clearmodifiers", "ctrl+equal")
    wait_zoom(page, second["id"], 1.4, second["seq"], "Ctrl+= in the new document")
    page.xdotool("key", "--clearmodifiers", "ctrl+0")
    wait_zoom(page, second["id"], 1.0, second["seq"], "Ctrl+0")


def test_a_plain_wheel_still_scrolls(unzoomed):
    page = unzoomed
    report = page.visit("zoom.html", "bridge-zoom", {})
    page.focus_page()
    page.xdotool("click", "5")
    scrolled = page.client.wait_for(lambda o: o.get("kind") == "bridge-zoom" and o.get("id") == report["id"]
                                    and o["scrollY"] > 0, 10, "the page to scroll")
    assert abs(scrolled["zoom"] - 1.0) < 0.02
