"""Which page calls the shell answers, and how: the permission table end to end.

Every call here is made by a test page in the shell's window through window.__MORAVEL__.invoke.
Pages on the app's own origin reach the permitted commands; the same calls from the app host on
another port, from a cross-origin frame (of the app host on another port, or of another site,
which loads in its frame) and from a frame without an origin are refused with the table's text. (http pages and subdomains never load in the window: the navigation policy hands
them to the desktop, so those origins are covered by the dispatcher's unit tests.)
"""

from __future__ import annotations

import time

import pytest

from harness.refapp import EMBED_HOST, EMBED_ORIGIN, EXTRA_PORT, MAIN_PORT

pytestmark = pytest.mark.needs_shell

ALLOWED = [
    ("plugin:notification|is_permission_granted", {}, True),
    ("plugin:notification|request_permission", {}, "granted"),
    ("plugin:notification|notify", {"options": {"title": "From the bridge tests"}}, None),
    ("plugin:opener|open_url", {"url": "https://moravel.test/guide?from=bridge"}, None),
    ("plugin:webview|set_webview_zoom", {"value": 1}, None),
]

REFUSED_COMPONENTS = [
    "plugin:window|close", "plugin:window|set_title", "plugin:webview|create_webview_window",
    "plugin:event|listen", "plugin:event|emit", "plugin:path|resolve_directory", "plugin:dialog|message",
    "plugin:dialog|open", "plugin:updater|check", "plugin:updater|download_and_install",
    "plugin:window-state|save_window_state", "plugin:log|log", "plugin:global-shortcut|register",
]


def not_allowed(command: str) -> dict:
    return {"cmd": command, "state": "rejected", "error": f"Command {command} not allowed by ACL", "type": "string"}


def test_the_app_origin_reaches_every_permitted_command(page):
    report = page.calls([[name, args] for name, args, _ in ALLOWED])
    assert report["origin"] == f"https://localhost:{MAIN_PORT}"
    assert report["results"] == [{"cmd": name, "state": "resolved", "value": value} for name, args, value in ALLOWED]
    page.user.wait_opened(lambda url: url == "https://moravel.test/guide?from=bridge", 10, "the guide URL")


def test_the_page_world_holds_the_bridge_but_not_its_channel(page):
    seen = page.calls([])["seen"]
    assert seen == {"bridge": "object", "frozen": True, "keys": ["inShell", "invoke", "metadata"],
                    "inShell": True, "labels": ["main", "main"], "messageHandler": False}


def test_any_path_query_and_fragment_of_the_app_is_the_app(page):
    plan = {"id": page.fresh_id("path"), "calls": [["plugin:notification|is_permission_granted", {}]]}
    url = page.page_url("call.html", plan).replace("?run=", "?draft=7&view=full&run=")
    page.show(url)
    report = page.wait_report("bridge-calls", id=plan["id"])
    assert "?draft=7&view=full&run=" in report["href"]
    assert report["results"] == [{"cmd": "plugin:notification|is_permission_granted", "state": "resolved", "value": True}]


@pytest.mark.parametrize("where", ["other-port", "cross-origin-frame", "cross-site-frame", "frame-without-origin"])
def test_other_origins_are_refused_every_command(page, where):
    calls = [[name, args] for name, args, _ in ALLOWED] + [["plugin:webview|internal_toggle_devtools", {}]]
    if where == "other-port":
        report = page.calls(calls, port=EXTRA_PORT)
        assert report["origin"] == f"https://localhost:{EXTRA_PORT}"
    elif where == "cross-origin-frame":
        report = page.framed_calls(calls, src_port=EXTRA_PORT)
        assert report["parentOrigin"] == f"https://localhost:{MAIN_PORT}"
        assert report["locationOrigin"] == f"https://localhost:{EXTRA_PORT}"
    elif where == "cross-site-frame":
        report = page.framed_calls(calls, src_host=EMBED_HOST)
        assert report["parentOrigin"] == f"https://localhost:{MAIN_PORT}"
        assert report["locationOrigin"] == EMBED_ORIGIN
    else:
        report = page.framed_calls(calls, sandboxed=True)
        assert report["parentOrigin"] == f"https://localhost:{MAIN_PORT}"
        assert report["origin"] == "null"
    assert report["results"] == [not_allowed(name) for name, _ in calls]
    assert page.user.opened_urls()[page.opened_start:] == []


def test_commands_outside_the_table_are_refused_or_unknown(page):
    unknown = ["open_url", "notify", "opener|open_url", "toggle_devtools"]
    report = page.calls([[name, {}] for name in REFUSED_COMPONENTS + unknown])
    assert report["results"] == [not_allowed(name) for name in REFUSED_COMPONENTS] + [
        {"cmd": name, "state": "rejected", "error": f"Command {name} not found", "type": "string"} for name in unknown]


def test_undecodable_arguments_are_named_in_the_answer(page):
    cases = [
        ("plugin:opener|open_url", {}, "invalid args `url` for command `open_url`: missing required key `url`"),
        ("plugin:opener|open_url", {"url": 42},
         "invalid args `url` for command `open_url`: invalid type: expected a string, found an integer"),
        ("plugin:notification|notify", {"options": {"title": "t", "body": 5}},
         "invalid args `options` for command `notify`: invalid type for field `body`: expected a string"),
        ("plugin:notification|notify", {},
         "invalid args `options` for command `notify`: missing required key `options`"),
        ("plugin:webview|set_webview_zoom", {"value": "big"},
         "invalid args `value` for command `set_webview_zoom`: invalid type: expected a number, found a string"),
    ]
    report = page.calls([[name, args] for name, args, _ in cases])
    assert report["results"] == [{"cmd": name, "state": "rejected", "error": error, "type": "string"}
                                 for name, _, error in cases]


OPEN_URL = [
    pytest.param({"url": "https://moravel.test/a?b=1#c"}, None, "https://moravel.test/a?b=1#c", id="https"),
    pytest.param({"url": "mailto:help@moravel.test?subject=Hi"}, None, "mailto:help@moravel.test?subject=Hi",
                 id="mailto"),
    pytest.param({"url": "http://moravel.test/plain"}, "Not allowed to open url http://moravel.test/plain", None,
                 id="http"),
    pytest.param({"url": "tel:+15550100"}, "Not allowed to open url tel:+15550100", None, id="tel"),
    pytest.param({"url": "https://moravel.test/", "with": "firefox"},
                 "Not allowed to open url https://moravel.test/ with firefox", None, id="with-a-program"),
]


@pytest.mark.parametrize("args,error,opened", OPEN_URL)
def test_open_url_follows_its_scope(page, args, error, opened):
    # Opens are limited to one per burst: a quiet second keeps this open out of the last test's.
    time.sleep(1.2)
    report = page.calls([["plugin:opener|open_url", args]])
    if error is None:
        assert report["results"] == [{"cmd": "plugin:opener|open_url", "state": "resolved", "value": None}]
        page.user.wait_opened(lambda url: url == opened, 10, opened)
    else:
        assert report["results"] == [{"cmd": "plugin:opener|open_url", "state": "rejected", "error": error,
                                      "type": "string"}]
    # A refused URL never reaches the handler; an allowed one reaches it once.
    wanted = [] if opened is None else [opened]
    assert page.user.opened_urls()[page.opened_start:] == wanted
