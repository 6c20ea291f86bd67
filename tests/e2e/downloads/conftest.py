"""Fixtures for the download tests: a loopback download server, one shell per module that uses
the GTK file chooser (no portal), and a fresh download page in its window for every test."""

from __future__ import annotations

import itertools
import shutil
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop_windows import FAILED_TITLE, press, titled  # noqa: E402
from download_server import DownloadServer  # noqa: E402
from harness.deadline import WaitTimeout, wait_until  # noqa: E402
from harness.refapp import APP_URL, RefAppClient  # noqa: E402
from harness.shell import Shell, shell_binary  # noqa: E402
from harness.urlhandler import UserEnv  # noqa: E402

SHELL_START_TIMEOUT = 40.0
PAGE_TIMEOUT = 20.0
CLICK_GAP_MS = 400  # between the downloads a page starts at once; see click-many in the page


@pytest.fixture(scope="session")
def download_server(desktop):
    # Started after the desktop fixture, so inside the test run's private network.
    server = DownloadServer().start()
    yield server
    server.stop()


class DownloadShell:
    """One shell for a module of download tests; started again when it is gone."""

    def __init__(self, desktop, root: Path) -> None:
        self.desktop = desktop
        self.root = root
        self.count = 0
        self.shell: Shell | None = None
        self.user: UserEnv | None = None
        self.page_run: str | None = None

    def ready(self, client: RefAppClient) -> Shell:
        if self.shell is not None and self.shell.alive():
            return self.shell
        self.stop()
        self.count += 1
        work = self.root / f"run{self.count}"
        self.user = UserEnv(work / "user", self.desktop.base_env())
        env = dict(self.user.env)
        env["GTK_USE_PORTAL"] = "0"  # the toolkit's own file chooser, never a portal
        shell = Shell(env, work / "shell").start()
        try:
            shell.wait_for_window(SHELL_START_TIMEOUT)
            client.wait_for_load(SHELL_START_TIMEOUT, href=APP_URL)
        except BaseException:
            shell.kill()
            raise
        shell.user = self.user
        self.shell = shell
        self.page_run = None
        return shell

    def stop(self) -> None:
        if self.shell is not None:
            self.shell.kill()
            self.shell = None
            self.page_run = None


@pytest.fixture(scope="module")
def download_shell_holder(desktop, refapp_server, tmp_path_factory):
    holder = DownloadShell(desktop, tmp_path_factory.mktemp("download-shell"))
    yield holder
    holder.stop()


_runs = itertools.count(1)


class DownloadPage:
    """The download page in the shell's window, for one test."""

    def __init__(self, shell: Shell, server: DownloadServer, run: str, folder: Path) -> None:
        self.shell = shell
        self.server = server
        self.run = run
        self.env = shell.env
        self.folder = folder  # a per-test folder to save into
        self.log_start = shell.log_size()

    def click(self, href: str, download: str | None = None) -> None:
        """The page clicks a link to href (with a download attribute when download is not None)."""
        self.server.command(self.run, action="click", href=href, download=download)

    def click_many(self, links: list[dict]) -> None:
        """The page starts several downloads at once: each link is {"href": URL} or {"text": TEXT}
        (a blob: URL of the page's own), with "download" the name it suggests."""
        self.server.command(self.run, action="click-many", links=links, gap_ms=CLICK_GAP_MS)

    def save_text(self, text: str, name: str, media_type: str = "text/plain") -> None:
        """The page offers text of its own as a download named name (a blob: URL)."""
        self.server.command(self.run, action="click-blob", text=text, type=media_type, download=name)


@pytest.fixture
def download_page(download_shell_holder, download_server, app, tmp_path, request):
    if not shell_binary().exists():
        pytest.skip(f"shell binary not built: {shell_binary()}")
    shell = download_shell_holder.ready(app)
    run = f"t{next(_runs)}"
    url = download_server.page_url(run)
    previous = download_shell_holder.page_run
    if previous is not None and download_server.page_polling(previous):
        download_server.command(previous, action="navigate", url=url)
    else:
        app.command("navigate", url=url)
    try:
        wait_until(lambda: download_server.reports(run, "ready"), PAGE_TIMEOUT, f"the download page {url} to load",
                   details=shell.describe)
    except WaitTimeout:
        download_shell_holder.stop()
        raise
    download_shell_holder.page_run = run
    folder = tmp_path / "chosen"
    folder.mkdir()
    page = DownloadPage(shell, download_server, run, folder)
    yield page
    user_dirs = shell.user.config / "user-dirs.dirs"
    user_dirs.unlink(missing_ok=True)
    rep = getattr(request.node, "rep_call", None)
    if rep is not None and rep.failed:
        try:
            shell.screenshot(tmp_path / "screen.png")
        except Exception:
            pass
        request.node.add_report_section("teardown", "shell", shell.describe(60) + f"\n  artifacts in {tmp_path}")
        download_shell_holder.stop()  # the next test starts from a clean shell
        return
    # Error dialogs a test left open would be counted by the next one.
    for wid in titled(shell.env, shell.pid, FAILED_TITLE):
        try:
            press(shell.env, wid, "Return")
        except Exception:
            download_shell_holder.stop()
            return
    shutil.rmtree(page.folder, ignore_errors=True)
