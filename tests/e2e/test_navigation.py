"""Which URLs the window shows and which it hands to the desktop's default handler.

The web app's own https origin (any port, path, query) stays in the window; every other target is
cancelled, opened with the default handler, and logged with its scheme only.
"""

from __future__ import annotations

import re
import time

import pytest

from harness.checks import assert_page_stayed
from harness.refapp import APP_URL, EXTRA_PORT, MAIN_PORT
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
# an external URL is logged.
EXTERNAL = [
    pytest.param("navigate", "http", "http://localhost:8443/ext-marker-http-7f3a", id="http-to-app-host"),
    pytest.param("navigate", "https", "https://sub.localhost:8443/ext-marker-sub-91c2", id="subdomain"),
    pytest.param("navigate", "https", "https://moravel.test/ext-marker-site-5d0e", id="website"),
    pytest.param("click-link", "https", "https://moravel.test/ext-marker-link-0b6e", id="website-link"),
    pytest.param("navigate", "mailto", "mailto:ext-marker-mail-33ab@moravel.test?subject=Hello", id="mailto"),
    pytest.param("click-link", "mailto", "mailto:ext-marker-mlink-8d21@moravel.test", id="mailto-link"),
    pytest.param("navigate", "data", "data:text/plain,ext-marker-data-c81f", id="data"),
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


@pytest.mark.parametrize("url,scheme", [("foo:bar", "foo"), ("moravel-nope://host/ext-marker-nope-5e1a", "moravel-nope")])
def test_unknown_scheme_goes_to_the_opener_which_fails(home_shell, app, url, scheme):
    # Nothing handles these schemes on the test desktop, so the opener's failure is logged and
    # the page stays.
    app.command("navigate", url=url)
    home_shell.wait_for_log(opening_line(scheme), 10, start=home_shell.log_start)
    home_shell.wait_for_log(r"\[ERROR\]\[moravel_lib\] could not open a link in the system browser: .+$", 10,
                            start=home_shell.log_start)
    time.sleep(0.5)
    assert_page_stayed(app, home_shell.home_page)
    assert home_shell.new_opened() == []
