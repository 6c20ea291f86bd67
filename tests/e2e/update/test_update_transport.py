"""How update requests travel: through the proxy the desktop's settings name (as the page's do),
straight to the server without one, and a quit during a stalled check that ends the shell at once."""

from __future__ import annotations

import time

import pytest

from harness.shell import Shell, log_line_re
from menu_driver import click_dialog_button, wait_for_window_titled
from recording_proxy import RecordingProxy
from release_server import BASE_URL, MANIFEST_PATH, PORT

pytestmark = pytest.mark.needs_shell

PACKAGE_PATH = "/desktop/Moravel_0.2.0_amd64.AppImage"
UPDATE_TARGET = f"localhost:{PORT}"


def desktop_proxy_settings(user_env, proxy_port: int | None) -> None:
    """The desktop's proxy settings (org.gnome.system.proxy) in a settings file of this test's
    own, as a GNOME session would hold them: a manual https proxy for every host, or none."""
    keyfile = user_env.config / "glib-2.0" / "settings" / "keyfile"
    keyfile.parent.mkdir(parents=True, exist_ok=True)
    if proxy_port is None:
        keyfile.write_text("[system/proxy]\nmode='none'\n")
    else:
        keyfile.write_text("[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n"
                           f"[system/proxy/https]\nhost='127.0.0.1'\nport={proxy_port}\n")
    user_env.env.update({"GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME"})


@pytest.fixture
def proxy():
    recording = RecordingProxy().start()
    yield recording
    recording.stop()


@pytest.mark.parametrize("through_proxy", [True, False], ids=["desktop-proxy", "no-proxy"])
def test_check_and_download_follow_the_desktop_proxy_settings(releases, user_env, app, proxy, tmp_path,
                                                              through_proxy):
    desktop_proxy_settings(user_env, proxy.port if through_proxy else None)
    # An update whose package fails its signature check: the check and the download both happen,
    # and nothing is installed.
    releases.serve_manifest({"version": "0.2.0", "url": BASE_URL + PACKAGE_PATH, "signature": "c2lnbmF0dXJl"})
    releases.serve(PACKAGE_PATH, b"not a signed package")
    shell = Shell(user_env.env, tmp_path / "shell").start()
    try:
        shell.wait_for_window(40)
        offer = wait_for_window_titled(shell.env, shell.pid, "Update available", timeout=40, details=shell.describe)
        click_dialog_button(shell.env, offer, 0, 2)  # "Install and Restart"
        # Whatever the signature check says of it, the package has been downloaded by then.
        shell.wait_for_log(r"^.*\[ERROR\]\[moravel_lib::update\] update check failed: .*$", timeout=40)
        check_ports = releases.client_ports(MANIFEST_PATH)
        download_ports = releases.client_ports(PACKAGE_PATH)
        assert check_ports and download_ports, shell.describe()
        tunnelled = proxy.upstream_ports(UPDATE_TARGET)
        if through_proxy:
            assert check_ports <= tunnelled, f"the check went around the proxy: {proxy.targets()}"
            assert download_ports <= tunnelled, f"the download went around the proxy: {proxy.targets()}"
        else:
            assert proxy.targets() == [], "with no proxy set, something used the proxy anyway"
    finally:
        shell.kill()


def test_a_quit_during_a_stalled_check_ends_the_shell_at_once(releases, user_env, app, tmp_path):
    releases.stall(MANIFEST_PATH)
    shell = Shell(user_env.env, tmp_path / "shell").start()
    try:
        shell.wait_for_window(40)
        deadline = time.monotonic() + 40
        while releases.requested(MANIFEST_PATH) == 0:
            assert time.monotonic() < deadline, f"no update request reached the server\n{shell.describe()}"
            time.sleep(0.1)
        shell.close_via_wm()
        # The page acknowledges the flush at once; the stalled check would hold a worker for the
        # low-speed time (30 s) if the quit did not stop it.
        assert shell.wait_exit(20) == 0
        shell.wait_for_log(log_line_re("INFO", "moravel_lib::update", "update check stopped: the shell is quitting"))
        assert not shell.log_matches(r"^.*\[(ERROR|WARN)\]\[moravel_lib::update\].*$"), shell.describe()
    finally:
        shell.kill()
