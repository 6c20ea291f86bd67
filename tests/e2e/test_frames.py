"""Embedded frames of another site load where they are; the main frame never leaves the app.

The other site is the reference server under its second name (embed.localhost), so its pages are
a real cross-site frame with a certificate the development build trusts. The window judges a
navigation twice: links and forms go to the desktop at once, in the page or in a frame; anything
else to another site is let through to its response, where a frame's page loads in its frame and
the main frame's is refused and handed to the desktop.
"""

from __future__ import annotations

import json
import subprocess
import time
import urllib.parse

import pytest

from harness.checks import assert_page_stayed
from harness.refapp import EMBED_HOST, EMBED_ORIGIN, MAIN_PORT
from harness.shell import log_line_re

pytestmark = pytest.mark.needs_shell

# Time for something that was wrongly let through to reach the server, load or be opened.
SETTLE = 1.5
OPENING_ANY = r"\[INFO\]\[moravel_lib\] opening a \S* link externally$"
COULD_NOT_LOAD = r"\[WARN\]\[moravel_lib\] could not load the app: "
UNUSED_PORT = 8449

_count = 0


def fresh_id(label: str) -> str:
    global _count
    _count += 1
    return f"{label}-{_count}-{time.monotonic_ns()}"


def embed_url(plan: dict, query: str = "") -> str:
    """The other site's page, doing what plan says once it ran."""
    return (f"{EMBED_ORIGIN}/tests/frames/embed.html{query}#"
            + urllib.parse.quote(json.dumps(plan, separators=(",", ":"))))


def app_redirect(to: str) -> str:
    return f"https://localhost:{MAIN_PORT}/__test/redirect?to=" + urllib.parse.quote(to, safe="")


def wait_frame(app, ident: str, step: int = 1, timeout: float = 15) -> dict:
    return app.wait_for(lambda o: o["kind"] == "frame-loaded" and o.get("id") == ident and o.get("step") == step,
                        timeout, f"the other site's page {ident} (step {step}) to run")


def site_requests(app, path_prefix: str) -> list[dict]:
    return [o for o in app.observations("site-request") if o["path"].startswith(path_prefix)]


def assert_nothing_left_the_window(shell) -> None:
    assert shell.new_opened() == []
    assert shell.log_matches(OPENING_ANY, shell.log_start) == []


def embed(app, url: str) -> None:
    app.command("embed", url=url)
    app.wait_for(lambda o: o["kind"] == "command-result" and o.get("action") == "embed"
                 and o.get("stage") == "embedded", 15, "the frame to be placed")


def test_a_frame_of_another_site_loads_and_runs_its_script(home_shell, app):
    ident = fresh_id("loads")
    embed(app, embed_url({"id": ident}))
    report = wait_frame(app, ident)
    assert report["origin"] == EMBED_ORIGIN
    assert report["framed"] is True
    assert report["host"] == f"{EMBED_HOST}:{MAIN_PORT}"
    time.sleep(SETTLE)
    assert_nothing_left_the_window(home_shell)
    assert_page_stayed(app, home_shell.home_page)


@pytest.mark.parametrize("how", ["navigate", "redirect"])
def test_a_frames_own_navigations_stay_in_it(home_shell, app, how):
    ident = fresh_id(how)
    embed(app, embed_url({"id": ident, "then": how, "target": embed_url({"id": ident, "step": 2}, "?step=2")}))
    wait_frame(app, ident)
    second = wait_frame(app, ident, step=2)
    assert second["framed"] is True
    assert second["href"].startswith(f"{EMBED_ORIGIN}/tests/frames/embed.html?step=2#")
    if how == "redirect":
        assert len(site_requests(app, "/__test/redirect?")) == 1
    time.sleep(SETTLE)
    assert_nothing_left_the_window(home_shell)
    assert_page_stayed(app, home_shell.home_page)


def test_a_frame_redirected_from_the_app_to_another_site_loads(home_shell, app):
    ident = fresh_id("app-redirect")
    embed(app, app_redirect(embed_url({"id": ident})))
    report = wait_frame(app, ident)
    assert report["framed"] is True and report["origin"] == EMBED_ORIGIN
    time.sleep(SETTLE)
    assert_nothing_left_the_window(home_shell)
    assert_page_stayed(app, home_shell.home_page)


# A plain link, and one that asks for a new window (which the window never opens).
@pytest.mark.parametrize("how", ["link", "blank-link"])
def test_a_link_clicked_in_a_frame_opens_the_desktop_once(home_shell, app, how):
    ident = fresh_id(how)
    target = f"{EMBED_ORIGIN}/tests/frames/embed.html?ext-marker-frame-{how}"
    embed(app, embed_url({"id": ident, "then": how, "target": target}))
    wait_frame(app, ident)
    time.sleep(1.2)  # a quiet second: whatever an earlier test opened is a burst of its own
    x, y, _, _ = home_shell.window_geometry()
    # The frame covers the page from (200, 200) to (600, 400); a menu bar sits above the page.
    subprocess.run(["xdotool", "mousemove", str(x + 400), str(y + 330), "click", "1"], env=home_shell.env,
                   check=True, timeout=10, capture_output=True)
    home_shell.user.wait_opened(lambda u: u == target, 10, target)
    time.sleep(SETTLE)
    assert home_shell.new_opened() == [target]
    # The frame stayed on its page, and the site never saw the link's request.
    assert site_requests(app, "/tests/frames/embed.html?ext-marker") == []
    assert len(home_shell.log_matches(OPENING_ANY, home_shell.log_start)) == 1
    assert_page_stayed(app, home_shell.home_page)


@pytest.mark.parametrize("url,scheme", [
    pytest.param("steam://run/ext-marker-steam-frame", "steam", id="steam"),
    pytest.param("ssh://ext-marker-ssh-frame@moravel.test", "ssh", id="ssh"),
])
def test_a_frame_pointed_at_another_scheme_is_refused(home_shell, app, url, scheme):
    embed(app, url)
    home_shell.wait_for_log(log_line_re(
        "WARN", "moravel_lib", f"refused to open a {scheme} link: the desktop gets only http, https and mailto links"),
        10, start=home_shell.log_start)
    time.sleep(SETTLE)
    assert_nothing_left_the_window(home_shell)
    assert_page_stayed(app, home_shell.home_page)


@pytest.mark.parametrize("via_app_redirect", [False, True], ids=["location", "redirect-from-the-app"])
def test_a_scripted_navigation_of_the_main_frame_opens_the_desktop_once(home_shell, app, via_app_redirect):
    time.sleep(1.2)  # a quiet second: whatever an earlier test opened is a burst of its own
    target = f"{EMBED_ORIGIN}/tests/frames/embed.html?ext-marker-main-{int(via_app_redirect)}"
    app.command("navigate", url=app_redirect(target) if via_app_redirect else target)
    home_shell.user.wait_opened(lambda u: u == target, 10, target)
    time.sleep(SETTLE)
    assert home_shell.new_opened() == [target]
    # The site was asked once, and its answer never replaced the app.
    assert len(site_requests(app, "/tests/frames/embed.html?ext-marker-main")) == 1
    assert app.observations("frame-loaded") == []
    assert len(home_shell.log_matches(OPENING_ANY, home_shell.log_start)) == 1
    assert home_shell.log_matches(COULD_NOT_LOAD, home_shell.log_start) == []
    assert_page_stayed(app, home_shell.home_page)


@pytest.mark.parametrize("url", [
    pytest.param("https://ext-marker-nowhere.invalid/", id="unknown-host"),
    # Nothing listens there in the test network (and the web view refuses well-known ports
    # such as 1 before asking anyone).
    pytest.param(f"https://{EMBED_HOST}:{UNUSED_PORT}/ext-marker-refused", id="refused-connection"),
    pytest.param(f"https://untrusted.localhost:{MAIN_PORT}/ext-marker-tls", id="untrusted-certificate"),
])
def test_an_outside_page_that_does_not_answer_leaves_the_page_as_it_was(home_shell, app, url):
    app.command("navigate", url=url)
    app.wait_for(lambda o: o["kind"] == "command-result" and o.get("action") == "navigate"
                 and o.get("stage") == "assigned", 15, "the navigation to start")
    time.sleep(3)  # time for the failure, and for an offline page that must not come
    assert_nothing_left_the_window(home_shell)
    assert home_shell.log_matches(COULD_NOT_LOAD, home_shell.log_start) == []
    assert home_shell.alive()
    assert_page_stayed(app, home_shell.home_page)


def test_pending_requests_and_bridge_calls_settle_when_the_page_leaves_by_script(home_shell, app):
    time.sleep(1.2)
    target = f"{EMBED_ORIGIN}/tests/frames/embed.html?ext-marker-pending"
    app.command("navigate-pending", url=target)
    result = app.wait_for(lambda o: o["kind"] == "command-result" and o.get("action") == "navigate-pending"
                          and o.get("stage") == "settled", 45, "the pending calls to settle")
    # The slow request would be answered after 20 s and each wait gives up at 25 s: settling in
    # a few seconds means the navigation ended them. (Seen: a few milliseconds.)
    for name in ("fetch", "bridge"):
        assert result[name]["state"] in ("resolved", "rejected"), result
        assert result[name]["ms"] < 5000, result
    home_shell.user.wait_opened(lambda u: u == target, 10, target)
    assert_page_stayed(app, home_shell.home_page)
