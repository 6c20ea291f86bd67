"""Fixtures for the end-to-end tests of the shell.

Run with Debian's interpreter from the repository root:

    /usr/bin/python3 -m pytest tests/e2e -q

The session gets a private network namespace (so the fixed app port 8443 cannot clash with anyone
else's server), an Xvfb display with openbox, a private session bus and the reference app in test
mode on ports 8443 and 8445. Each test gets its own HOME and XDG directories with a fake default
URL handler. Tests marked needs_shell run the real shell binary (MORAVEL_BIN, default
build/dev/src/moravel) and are skipped only when that binary does not exist.
"""

from __future__ import annotations

import os
import signal
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness import netns  # noqa: E402
from harness.deadline import WaitTimeout  # noqa: E402
from harness.desktop import Desktop  # noqa: E402
from harness.refapp import APP_URL, RefAppClient, RefAppServer, MAIN_PORT, EXTRA_PORT  # noqa: E402
from harness.shell import Shell, shell_binary  # noqa: E402
from harness.urlhandler import UserEnv  # noqa: E402

# Budgets per test phase, in seconds; a phase that overruns fails instead of hanging the run.
PHASE_BUDGET = {
    "setup": float(os.environ.get("MORAVEL_E2E_SETUP_TIMEOUT", "120")),
    "call": float(os.environ.get("MORAVEL_E2E_TEST_TIMEOUT", "60")),
    "teardown": float(os.environ.get("MORAVEL_E2E_TEARDOWN_TIMEOUT", "90")),
}

SHELL_START_TIMEOUT = 40.0

_network_note: str | None = None


class PhaseTimeout(Exception):
    pass


def pytest_configure(config):
    global _network_note
    config.addinivalue_line("markers", "needs_shell: runs the shell binary; skipped when it is not built")
    if os.environ.get("MORAVEL_E2E_HOST_NETWORK") == "1":
        _network_note = "host network (MORAVEL_E2E_HOST_NETWORK=1)"
    else:
        failure = netns.enter_private_network()
        _network_note = "private network namespace" if failure is None else f"host network ({failure})"


def pytest_report_header(config):
    binary = shell_binary()
    state = "found" if binary.exists() else "NOT BUILT: tests that need it are skipped"
    return [f"moravel e2e: shell {binary} ({state}); {_network_note}"]


def pytest_collection_modifyitems(config, items):
    binary = shell_binary()
    if binary.exists():
        return
    skip = pytest.mark.skip(reason=f"shell binary not built: {binary} does not exist (set MORAVEL_BIN)")
    for item in items:
        if "needs_shell" in item.keywords:
            item.add_marker(skip)


def _alarm(signum, frame):
    raise PhaseTimeout("test phase exceeded its time budget")


def _with_budget(phase):
    budget = PHASE_BUDGET[phase]
    previous = signal.signal(signal.SIGALRM, _alarm)
    signal.setitimer(signal.ITIMER_REAL, budget)
    return previous


def _clear_budget(previous):
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


def _within_budget(phase):
    prev = _with_budget(phase)
    try:
        yield
    finally:
        _clear_budget(prev)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_setup(item):
    yield from _within_budget("setup")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    yield from _within_budget("call")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_teardown(item):
    yield from _within_budget("teardown")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    rep = outcome.get_result()
    setattr(item, "rep_" + rep.when, rep)


def _failed(request) -> bool:
    rep = getattr(request.node, "rep_call", None)
    return rep is not None and rep.failed


# -- session fixtures -------------------------------------------------------------------------


@pytest.fixture(scope="session")
def desktop(tmp_path_factory):
    if _network_note and _network_note.startswith("host"):
        for port in (MAIN_PORT, EXTRA_PORT):
            if not netns.port_is_free(port):
                pytest.fail(f"port {port} is in use on the host network and no private network "
                            f"namespace could be made: {_network_note}")
    desk = Desktop(tmp_path_factory.mktemp("desktop")).start()
    yield desk
    desk.stop()


@pytest.fixture(scope="session")
def refapp_server(desktop, tmp_path_factory):
    server = RefAppServer(tmp_path_factory.mktemp("refapp"), desktop.base_env()).start()
    yield server
    server.stop()


# -- per-test fixtures ------------------------------------------------------------------------


@pytest.fixture
def app(refapp_server):
    """Client for the reference app's test routes, with observations and config cleared."""
    client = RefAppClient()
    client.reset()
    return client


@pytest.fixture
def user_env(desktop, tmp_path):
    return UserEnv(tmp_path / "user", desktop.base_env())


def start_shell(env: dict, workdir: Path, client: RefAppClient) -> tuple[Shell, dict]:
    """Start the shell, wait for its window and for the page's first load of the app URL."""
    shell = Shell(env, workdir).start()
    try:
        shell.wait_for_window(SHELL_START_TIMEOUT)
        load = client.wait_for_load(SHELL_START_TIMEOUT, href=APP_URL)
    except BaseException:
        shell.kill()
        raise
    return shell, load


def _save_artifacts(shell: Shell, where: Path, request) -> None:
    try:
        if shell.alive():
            shell.screenshot(where / "screen.png")
    except Exception:
        pass
    request.node.add_report_section("teardown", "shell", shell.describe(60) + f"\n  artifacts in {where}")


@pytest.fixture
def shell(desktop, app, user_env, tmp_path, request, shared_shell_holder):
    """A freshly started shell whose page has loaded. .home_load is the page's load report."""
    if not shell_binary().exists():
        pytest.skip(f"shell binary not built: {shell_binary()}")
    # One shell per session bus: a launch beside a running one would hand over to it and exit.
    shared_shell_holder.stop()
    app.reset()  # what the shared shell did on its way out is not this test's
    sh, load = start_shell(user_env.env, tmp_path / "shell", app)
    sh.home_load = load
    sh.user = user_env
    yield sh
    if _failed(request):
        _save_artifacts(sh, tmp_path, request)
    sh.kill()
    desktop.check_alive()


class SharedShell:
    """One shell kept running for a whole module of tests that leave the page where it is."""

    def __init__(self, desktop: Desktop, root: Path) -> None:
        self.desktop = desktop
        self.root = root
        self.count = 0
        self.shell: Shell | None = None
        self.user: UserEnv | None = None

    def ready(self, client: RefAppClient) -> Shell:
        """The running shell with its page at the app URL; restarted if it is gone."""
        if self.shell is not None and self.shell.alive():
            try:
                answer = client.ping(timeout=10)
                if answer.get("href") == APP_URL:
                    return self.shell
                seq = client.last_seq()
                client.command("navigate", url=APP_URL)
                client.wait_for_load(20, href=APP_URL, after_seq=seq)
                return self.shell
            except WaitTimeout:
                pass  # the page no longer answers: start afresh below
        self.stop()
        self.count += 1
        work = self.root / f"run{self.count}"
        self.user = UserEnv(work / "user", self.desktop.base_env())
        self.shell, _ = start_shell(self.user.env, work / "shell", client)
        self.shell.user = self.user
        return self.shell

    def stop(self) -> None:
        if self.shell is not None:
            self.shell.kill()
            self.shell = None


@pytest.fixture(scope="module")
def shared_shell_holder(desktop, refapp_server, tmp_path_factory):
    holder = SharedShell(desktop, tmp_path_factory.mktemp("shared-shell"))
    yield holder
    holder.stop()


@pytest.fixture
def home_shell(shared_shell_holder, app, tmp_path, request):
    """A running shell (shared within the module) whose page sits at the app URL.

    Observations are cleared for each test; log checks should start at .log_start.
    """
    if not shell_binary().exists():
        pytest.skip(f"shell binary not built: {shell_binary()}")
    sh = shared_shell_holder.ready(app)
    app.reset()
    sh.log_start = sh.log_size()
    opened_start = len(sh.user.opened_urls())
    sh.new_opened = lambda: sh.user.opened_urls()[opened_start:]
    sh.home_page = app.ping()
    yield sh
    if _failed(request):
        _save_artifacts(sh, tmp_path, request)
        # Start the next test from a clean shell.
        shared_shell_holder.stop()
