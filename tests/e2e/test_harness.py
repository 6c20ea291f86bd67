"""The test desktop, the fake URL handler and the reference app's test routes work as the shell
tests assume. None of these needs the shell."""

from __future__ import annotations

import signal
import ssl
import subprocess
import time
import urllib.error
import urllib.request

import pytest

from harness.refapp import CERT, KEY, SERVER, RefAppClient
from harness.urlhandler import ensure_private, file_uri_matches


def gio_open(env: dict, url: str) -> subprocess.CompletedProcess:
    return subprocess.run(["gio", "open", url], env=env, capture_output=True, text=True, timeout=15)


@pytest.mark.parametrize("url", [
    "https://moravel.test/harness?q=1",
    "http://localhost:8443/plain-http",
    "mailto:someone@moravel.test?subject=hi",
    "data:text/plain,hello",
    "tel:+15550100",
])
def test_default_handler_receives_scheme_urls(user_env, url):
    # GIO's default-handler lookup is what the shell uses to open external links.
    result = gio_open(user_env.env, url)
    assert result.returncode == 0, result.stderr
    assert user_env.wait_opened(lambda u: u == url, 10, url) == url


@pytest.mark.parametrize("name,content", [("notes.txt", b"plain words\n"), ("blob.bin", bytes(range(256)))])
def test_default_handler_receives_files(user_env, tmp_path, name, content):
    path = tmp_path / name
    path.write_bytes(content)
    result = gio_open(user_env.env, path.as_uri())
    assert result.returncode == 0, result.stderr
    user_env.wait_opened(file_uri_matches(path), 10, path.as_uri())


def test_unregistered_scheme_has_no_handler(user_env):
    result = gio_open(user_env.env, "moravel-nope:thing")
    assert result.returncode != 0
    time.sleep(0.3)
    assert user_env.opened_urls() == []


def test_user_environment_is_private(user_env, desktop):
    ensure_private(user_env.runtime)
    ensure_private(user_env.home)
    for key in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        assert user_env.env[key].startswith(str(user_env.root)), key
    assert user_env.env["DISPLAY"] == desktop.display
    assert user_env.env["DBUS_SESSION_BUS_ADDRESS"] == desktop.bus_address


def test_desktop_has_window_manager_and_bus(desktop):
    assert desktop.wm_running()
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.GetId"], env=desktop.base_env(), capture_output=True, text=True, timeout=10)
    assert reply.returncode == 0, reply.stderr


# -- the reference app ------------------------------------------------------------------------


def _get(url: str, timeout: float = 5.0) -> tuple[int, bytes]:
    ctx = ssl.create_default_context(cafile=str(CERT))
    try:
        with urllib.request.urlopen(url, context=ctx, timeout=timeout) as res:
            return res.status, res.read()
    except urllib.error.HTTPError as err:
        return err.code, err.read()


@pytest.mark.parametrize("port", [8443, 8445])
def test_app_served_in_test_mode_on_both_ports(app, port):
    status, body = _get(f"https://127.0.0.1:{port}/drafts/7?x=1")
    assert status == 200
    assert b'data-test-mode="on"' in body
    requests = app.observations("request")
    assert [(r["path"], r["port"]) for r in requests] == [("/drafts/7?x=1", port)]


def test_config_rejects_unknown_keys_and_wrong_types(app):
    for bad in ({"ack_dealy_ms": 5}, {"ack": "yes"}, {"ack_delay_ms": True}, {"ack_delay_ms": -1}):
        status, body = app._request("POST", "/__test/config", bad)
        assert status == 400, (bad, status, body)
    cfg = app.configure(ack=False, ack_delay_ms=250, ack_query="event=quit&x=1")
    assert (cfg["ack"], cfg["ack_delay_ms"], cfg["ack_query"]) == (False, 250, "event=quit&x=1")
    app.reset()
    status, cfg = app._request("GET", "/__test/config")
    assert (cfg["ack"], cfg["ack_delay_ms"], cfg["ack_query"]) == (True, 0, None)


def test_commands_are_a_fixed_set(app):
    for bad in ({"action": "eval", "url": "1"}, {"action": "navigate"}, {"action": "ping", "script": "x"},
                {"action": "navigate", "url": 5}):
        status, body = app._request("POST", "/__test/command", bad)
        assert status == 400, (bad, status, body)
    first = app.command("ping")
    second = app.command("navigate", url="/help")
    assert second == first + 1
    status, body = app._request("GET", f"/__test/command?after={first}")
    assert status == 200 and body["seq"] == second and body["url"] == "/help"


def test_reports_are_kept_in_order(app):
    for i in range(3):
        status, _ = app._request("POST", "/__test/report", {"kind": "probe", "n": i})
        assert status == 204
    status, _ = app._request("POST", "/__test/report", {"no": "kind"})
    assert status == 400
    probes = app.observations("probe")
    assert [p["n"] for p in probes] == [0, 1, 2]
    assert probes[0]["seq"] < probes[1]["seq"] < probes[2]["seq"]


def test_without_test_flag_there_are_no_test_routes(tmp_path, desktop):
    port = 18443
    proc = subprocess.Popen(["/usr/bin/python3", str(SERVER), "--port", str(port), "--cert", str(CERT),
                             "--key", str(KEY)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=desktop.base_env())
    try:
        line = proc.stdout.readline()  # bounded by the phase budget
        assert line.startswith(b"ready"), (line, proc.stderr.read() if proc.poll() is not None else b"")
        status, body = _get(f"https://127.0.0.1:{port}/")
        assert status == 200 and b'data-test-mode="off"' in body
        for path in ("/__test/observations", "/__test/config", "/__test/command", "/tests/bridge/report.js"):
            assert _get(f"https://127.0.0.1:{port}{path}")[0] == 404, path
        client = RefAppClient(port)
        for path in ("/__test/report", "/__test/reset", "/__test/config", "/__test/command"):
            status, _ = client._request("POST", path, {"kind": "x", "action": "ping"})
            assert status == 404, path
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(10) == 0
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait(5)
        proc.stdout.close()
        proc.stderr.close()


def test_page_is_served_with_its_assets(refapp_server):
    for path, kind in (("/app.js", b"javascript"), ("/app.css", b"css")):
        ctx = ssl.create_default_context(cafile=str(CERT))
        with urllib.request.urlopen(f"https://127.0.0.1:8443{path}", context=ctx, timeout=5) as res:
            assert kind in res.headers["Content-Type"].encode()
            assert res.headers["Cache-Control"] == "no-store"
            assert len(res.read()) > 1000
    status, body = _get("https://127.0.0.1:8443/")
    assert status == 200 and b'src="/app.js"' in body and b'href="/app.css"' in body
    # The page paints the shell's window colour, so nothing flashes between the two.
    assert b"--bg: #e6e6e0" in _get("https://127.0.0.1:8443/app.css")[1].lower()
    script = _get("https://127.0.0.1:8443/app.js")[1]
    for needle in (b"'moravel:quit'", b"'moravel:reload'", b"'moravel:capture'", b"'/__shell/flushed'"):
        assert needle in script, needle


def test_test_pages_are_served_from_their_directory_only(refapp_server):
    pages = sorted(p for p in (SERVER.parent / "static" / "tests").glob("*/*") if p.suffix in (".html", ".js"))
    if pages:
        page = pages[0]
        status, body = _get(f"https://127.0.0.1:8443/tests/{page.parent.name}/{page.name}")
        assert status == 200 and body == page.read_bytes()
    for path in ("/tests/../server.py", "/tests/%2e%2e/server.py", "/tests/x/../../server.py",
                 "/tests/.hidden/x.js", "/tests/bridge/missing.js", "/tests/index.html", "/tests/a/b/c.js"):
        status, body = _get(f"https://127.0.0.1:8443{path}")
        assert status == 404, (path, status, body[:80])
