"""Which URLs the window shows and which it hands to the desktop's default handler.

The web app's own https origin (any port, path, query) stays in the window. A link's click or a
form's submission to anything else is cancelled, logged with its scheme only, and opened with
the default handler if it is http, https or mailto; a script's navigation of the page to another
site is refused once that site answers, and its address handed on the same way. Other schemes
are refused. Every open goes through one limit: one per user action, one per burst of the
page's own opens.
"""

from __future__ import annotations

import re
import subprocess
import time

import pytest

from harness.checks import assert_page_stayed
from harness.deadline import wait_until
from harness.refapp import APP_URL, EMBED_ORIGIN, EXTRA_PORT, MAIN_PORT
from harness.shell import log_line_re

pytestmark = pytest.mark.needs_shell

# Time for a navigation that was wrongly let through to reach the server and load.
SETTLE = 1.5
OPENING_ANY = r"\[INFO\]\[moravel_lib\] opening a \S* link externally$"


def opening_line(scheme: str) -> str:
    return log_line_re("INFO", "moravel_lib", f"opening a {scheme} link externally")


def test_initial_load_stays_in_the_window(shell, app):
    load = shell.home_load
    assert load["href"] == APP_URL
    assert load["port"] == MAIN_PORT
    requests = [(r["path"], r["port"]) for r in app.observations("request")]
    assert requests == [("/", MAIN_PORT)], requests
    # The page answering from the window is the one that loaded.
    assert app.ping()["page"] == load["page"]
    assert shell.log_matches(OPENING_ANY) == []
    assert shell.user.opened_urls() == []
    assert app.observations("page-error") == []


IN_APP = [
    pytest.param("navigate", "/drafts/42?view=full#para-3",
                 f"https://localhost:{MAIN_PORT}/drafts/42?view=full#para-3", "/drafts/42?view=full", MAIN_PORT,
                 id="other-path-with-query"),
    pytest.param("click-link", "/help", f"https://localhost:{MAIN_PORT}/help", "/help", MAIN_PORT,
                 id="link-to-other-path"),
    pytest.param("navigate", f"https://localhost:{EXTRA_PORT}/welcome?from=main",
                 f"https://localhost:{EXTRA_PORT}/welcome?from=main", "/welcome?from=main", EXTRA_PORT,
                 id="same-host-other-port"),
]


@pytest.mark.parametrize("action,target,href,path,port", IN_APP)
def test_in_app_targets_load_in_the_window(home_shell, app, action, target, href, path, port):
    app.command(action, url=target)
    load = app.wait_for_load(15, href=href)
    assert load["port"] == port
    assert load["page"] != home_shell.home_page["page"]
    requests = [(r["path"], r["port"]) for r in app.observations("request")]
    assert requests == [(path, port)]
    assert home_shell.log_matches(OPENING_ANY, home_shell.log_start) == []
    assert home_shell.new_opened() == []


# Each URL carries a marker that must never show up in the shell's output: only the scheme of
# an external URL is logged. A script's navigation of the page to another site ("navigate" to an
# https URL) sends that site one request before it is refused; links and mailto go at once.
EXTERNAL = [
    pytest.param("click-link", "http", "http://localhost:8443/ext-marker-http-7f3a", id="http-to-app-host"),
    pytest.param("click-link", "https", "https://sub.localhost:8443/ext-marker-sub-91c2", id="subdomain"),
    pytest.param("navigate", "https", f"{EMBED_ORIGIN}/ext-marker-site-5d0e", id="website"),
    pytest.param("click-link", "https", "https://moravel.test/ext-marker-link-0b6e", id="website-link"),
    pytest.param("navigate", "mailto", "mailto:ext-marker-mail-33ab@moravel.test?subject=Hello", id="mailto"),
    pytest.param("click-link", "mailto", "mailto:ext-marker-mlink-8d21@moravel.test", id="mailto-link"),
]


def _marker(url: str) -> str:
    return re.search(r"ext-marker-[a-z]+-[0-9a-f]{4}", url).group(0)


def _assert_not_leaked(shell, marker: str) -> None:
    for name, text in (("log file", shell.log_text()), ("stdout", shell.stdout_text()),
                       ("stderr", shell.stderr_text())):
        leaked = [line for line in text.splitlines() if marker in line]
        assert leaked == [], f"the external URL leaked into the shell's {name}: {leaked}"


@pytest.mark.parametrize("action,scheme,url", EXTERNAL)
def test_external_targets_go_to_the_default_handler(home_shell, app, action, scheme, url):
    app.command(action, url=url)
    home_shell.user.wait_opened(lambda u: u == url, 10, url)
    home_shell.wait_for_log(opening_line(scheme), 10, start=home_shell.log_start)
    time.sleep(SETTLE)
    assert_page_stayed(app, home_shell.home_page)
    assert app.observations("request") == []
    reached_site = action == "navigate" and scheme == "https"
    assert len(app.observations("site-request")) == (1 if reached_site else 0)
    assert home_shell.new_opened() == [url]
    assert len(home_shell.log_matches(opening_line(scheme), home_shell.log_start)) == 1
    _assert_not_leaked(home_shell, _marker(url))


def test_file_target_does_not_move_the_page(home_shell, app, tmp_path):
    note = tmp_path / "ext-marker-file-4e9b.txt"
    note.write_text("a local file\n")
    app.command("navigate", url=note.as_uri())
    time.sleep(SETTLE)
    assert_page_stayed(app, home_shell.home_page)
    assert home_shell.alive()
    # The web view refuses local files for a remote page before asking the shell, so the shell
    # may never see this navigation; when it does, the file must go to the default handler.
    if home_shell.log_matches(opening_line("file"), home_shell.log_start):
        home_shell.user.wait_opened(lambda u: u in (note.as_uri(), str(note)), 10, note.as_uri())
    _assert_not_leaked(home_shell, "ext-marker-file-4e9b")


MALFORMED = [
    pytest.param("navigate", "foo:bar", id="unknown-scheme"),
    pytest.param("navigate", "moravel-nope://host/ext-marker-nope-2b7d", id="unknown-scheme-with-authority"),
    pytest.param("navigate", "https://", id="https-without-host"),
    pytest.param("click-link", "https://", id="link-https-without-host"),
    pytest.param("click-link", "http://[::1", id="link-broken-ipv6-host"),
    pytest.param("navigate", "https://exa mple.test/", id="space-in-host"),
]


@pytest.mark.parametrize("action,url", MALFORMED)
def test_malformed_and_unknown_urls_never_load(home_shell, app, action, url):
    app.command(action, url=url)
    time.sleep(SETTLE)
    assert home_shell.alive(), home_shell.describe()
    assert_page_stayed(app, home_shell.home_page)
    assert app.observations("request") == []
    assert app.observations("page-error") == []


def refused_line(scheme: str) -> str:
    return log_line_re("WARN", "moravel_lib",
                       f"refused to open a {scheme} link: the desktop gets only http, https and mailto links")


BURST_LINE = log_line_re("WARN", "moravel_lib",
                         "refused outside links that the page opened without a user action: too many at once")
USER_BURST_LINE = log_line_re("WARN", "moravel_lib",
                              "refused outside links that the page opened on one user action: one at a time")
TOO_MANY = "too many outside links at once"


# The test desktop registers the recorder for steam and ssh too, so a URL handed on would show.
@pytest.mark.parametrize("url,scheme", [
    pytest.param("steam://run/ext-marker-steam-1a2b", "steam", id="steam"),
    pytest.param("ssh://ext-marker-ssh-3c4d@moravel.test", "ssh", id="ssh"),
    pytest.param("data:text/plain,ext-marker-data-c81f", "data", id="data"),
    pytest.param("foo:bar", "foo", id="unknown"),
    pytest.param("moravel-nope://host/ext-marker-nope-5e1a", "moravel-nope", id="unknown-with-authority"),
])
def test_other_schemes_never_reach_the_desktop(home_shell, app, url, scheme):
    app.command("navigate", url=url)
    home_shell.wait_for_log(refused_line(scheme), 10, start=home_shell.log_start)
    time.sleep(SETTLE)
    assert_page_stayed(app, home_shell.home_page)
    assert home_shell.new_opened() == []
    assert home_shell.log_matches(OPENING_ANY, home_shell.log_start) == []
    if "ext-marker" in url:
        _assert_not_leaked(home_shell, _marker(url))


def _wait_stage(app, action: str, stage: str, timeout: float = 15) -> dict:
    return app.wait_for(lambda o: o["kind"] == "command-result" and o.get("action") == action
                        and o.get("stage") == stage, timeout, f"{action} to reach {stage}")


def test_a_scripted_burst_opens_at_most_two(home_shell, app):
    time.sleep(1.2)  # whatever an earlier test navigated to is a burst of its own
    # Each assignment is judged at its response, so they come far enough apart for the site to
    # answer each before the next replaces it.
    urls = [f"{EMBED_ORIGIN}/ext-marker-burst-{n:04x}" for n in range(8)]
    app.command("navigate-many", urls=urls, interval_ms=250)
    _wait_stage(app, "navigate-many", "assigned")
    home_shell.wait_for_log(BURST_LINE, 10, start=home_shell.log_start)
    time.sleep(SETTLE)
    opened = home_shell.new_opened()
    assert 1 <= len(opened) <= 2, opened
    assert set(opened) <= set(urls)
    assert len(home_shell.log_matches(BURST_LINE, home_shell.log_start)) == 1
    assert_page_stayed(app, home_shell.home_page)


def _click_placed_link(shell, app, url: str) -> None:
    """Show a plain link to url in the page and click it with the real pointer."""
    app.command("place-link", url=url)
    _wait_stage(app, "place-link", "placed")
    x, y, _, _ = shell.window_geometry()
    # The link covers the page from (200, 200) to (600, 400); a menu bar sits above the page.
    subprocess.run(["xdotool", "mousemove", str(x + 400), str(y + 330), "click", "1"], env=shell.env,
                   check=True, timeout=10, capture_output=True)


def test_a_real_click_opens_at_once_during_a_scripted_burst(home_shell, app):
    burst = [f"{EMBED_ORIGIN}/ext-marker-slow-{n:04x}" for n in range(30)]
    clicked = "https://moravel.test/ext-marker-click-6a1f"
    app.command("place-link", url=clicked)
    _wait_stage(app, "place-link", "placed")
    time.sleep(1.2)
    app.command("navigate-many", urls=burst, interval_ms=300)
    # The burst's first open went through; the rest of it is being refused.
    home_shell.user.wait_opened(lambda u: u in burst, 10, "the burst's first URL")
    home_shell.wait_for_log(BURST_LINE, 10, start=home_shell.log_start)
    x, y, _, _ = home_shell.window_geometry()
    subprocess.run(["xdotool", "mousemove", str(x + 400), str(y + 330), "click", "1"], env=home_shell.env,
                   check=True, timeout=10, capture_output=True)
    clicked_at = time.time()
    home_shell.user.wait_opened(lambda u: u == clicked, 10, clicked)
    # The click landed while the page was still sending its burst.
    assert _wait_stage(app, "navigate-many", "assigned")["server_time"] > clicked_at
    opened = home_shell.new_opened()
    assert clicked in opened
    assert len([u for u in opened if u in burst]) <= 2, opened
    assert_page_stayed(app, home_shell.home_page)


# Valid URLs with a stray "%" that the web view keeps as written.
@pytest.mark.parametrize("url,scheme", [
    pytest.param("https://moravel.test/search?q=50%", "https", id="query"),
    pytest.param("mailto:ext-marker-pct-7e2d@moravel.test?subject=Deal&body=100%", "mailto", id="mailto-body"),
])
def test_a_link_with_a_stray_percent_reaches_the_handler(home_shell, app, url, scheme):
    time.sleep(1.2)
    _click_placed_link(home_shell, app, url)
    home_shell.user.wait_opened(lambda u: u == url, 10, url)
    home_shell.wait_for_log(opening_line(scheme), 10, start=home_shell.log_start)
    time.sleep(0.5)
    assert home_shell.new_opened() == [url]
    assert_page_stayed(app, home_shell.home_page)


def _click_at_the_placed_box(shell) -> None:
    x, y, _, _ = shell.window_geometry()
    subprocess.run(["xdotool", "mousemove", str(x + 400), str(y + 330), "click", "1"], env=shell.env,
                   check=True, timeout=10, capture_output=True)


def _refused_by_the_limit(result: dict) -> bool:
    return result["state"] == "rejected" and result["error"] == f"Failed to open url {result['url']}: {TOO_MANY}"


# WebKit takes every navigation for about a second after a click for the user's, script clicks on
# links included; the bridge's open_url counts by the document's user activation.
@pytest.mark.parametrize("via", ["link", "bridge", "mixed"])
def test_one_click_opens_one_link_whatever_its_handlers_start(home_shell, app, via):
    urls = [f"{EMBED_ORIGIN}/ext-marker-click-{via}-{n:02d}" for n in range(12)]
    app.command("place-opener", urls=urls, via=via)
    _wait_stage(app, "place-opener", "placed")
    time.sleep(1.2)  # whatever an earlier test opened is a burst of its own
    _click_at_the_placed_box(home_shell)
    clicked = _wait_stage(app, "place-opener", "clicked")
    home_shell.wait_for_log(USER_BURST_LINE, 10, start=home_shell.log_start)
    time.sleep(SETTLE)
    opened = home_shell.new_opened()
    assert len(opened) == 1 and opened[0] in urls, opened
    assert len(home_shell.log_matches(USER_BURST_LINE, home_shell.log_start)) == 1
    assert home_shell.log_matches(BURST_LINE, home_shell.log_start) == []
    calls = [r for r in clicked["results"] if r["way"] == "bridge"]
    assert all(r["state"] == "resolved" or _refused_by_the_limit(r) for r in calls), calls
    assert len([r for r in calls if r["state"] == "resolved"]) == (1 if via == "bridge" else 0), calls
    assert_page_stayed(app, home_shell.home_page)


def _wait_until_no_user_activation(app) -> None:
    """A click leaves the page with the user's activation for a few seconds; wait it out."""
    wait_until(lambda: app.ping().get("activated") is False, 20, "the page's user activation to expire", interval=0.5)


# With no click at all: a page's loop of open_url calls, or of script clicks on links.
@pytest.mark.parametrize("via", ["bridge", "link"])
def test_a_loop_of_opens_without_a_click_opens_one(home_shell, app, via):
    _wait_until_no_user_activation(app)
    time.sleep(1.2)
    urls = [f"{EMBED_ORIGIN}/ext-marker-loop-{via}-{n:02d}" for n in range(12)]
    app.command("open-many", urls=urls, via=via)
    result = _wait_stage(app, "open-many", "opened")
    home_shell.wait_for_log(BURST_LINE, 10, start=home_shell.log_start)
    time.sleep(SETTLE)
    opened = home_shell.new_opened()
    assert len(opened) == 1 and opened[0] in urls, opened
    assert len(home_shell.log_matches(BURST_LINE, home_shell.log_start)) == 1
    if via == "bridge":
        resolved = [r["url"] for r in result["results"] if r["state"] == "resolved"]
        assert resolved == opened
        refused = [r for r in result["results"] if r["state"] != "resolved"]
        assert len(refused) == 11 and all(_refused_by_the_limit(r) for r in refused), refused
    assert_page_stayed(app, home_shell.home_page)


# The web view keeps ";" in a host where GLib's relaxed parse ends it: https://localhost;.evil.example/
# is another host for the web view, so it is no page of the app.
SEMICOLON_HOST = "https://localhost;.evil.example/ext-marker-semi-4d1c"


def test_a_link_to_a_host_the_web_view_reads_otherwise_goes_outside(home_shell, app):
    time.sleep(1.2)
    app.command("click-link", url=SEMICOLON_HOST)
    opened = home_shell.user.wait_opened(lambda u: "ext-marker-semi-4d1c" in u, 10, SEMICOLON_HOST)
    assert opened.startswith("https://localhost;.evil.example/")
    time.sleep(SETTLE)
    assert home_shell.new_opened() == [opened]
    assert app.observations("request") == []
    assert_page_stayed(app, home_shell.home_page)


def test_a_script_sending_the_page_to_such_a_host_leaves_it_as_it_was(home_shell, app):
    app.command("navigate", url=SEMICOLON_HOST)
    _wait_stage(app, "navigate", "assigned")
    time.sleep(3)  # the host does not resolve: time for a failure, and an offline page that must not come
    assert home_shell.new_opened() == []
    assert app.observations("request") == []
    assert_page_stayed(app, home_shell.home_page)
