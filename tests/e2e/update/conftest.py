"""Fixtures for the update tests: the release server on the dev build's update port, a shell that
trusts its certificate, and the signing key the test build was configured with.

The "Install and Restart" test needs a build whose compiled-in updater key is the development
key, whose secret we hold: scripts/configure.sh makes it (scripts/dev-keys.sh, in .dev/updater/)
and compiles it into every development build. The test signs packages with .dev/updater/updater.key,
and skips, saying why, when the binary under test does not carry that key.
"""

from __future__ import annotations

import base64
import subprocess
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "menu"))
sys.path.insert(0, str(HERE))

from harness.refapp import CERT, KEY, REPO  # noqa: E402
from harness.shell import shell_binary  # noqa: E402
from release_server import ReleaseServer  # noqa: E402

KEY_DIR = REPO / ".dev" / "updater"
SECRET_KEY = KEY_DIR / "updater.key"
PUBLIC_KEY = KEY_DIR / "updater.pub"


@pytest.fixture(scope="session")
def release_server(desktop):
    # Started after the desktop, so inside the test run's private network.
    server = ReleaseServer(CERT, KEY).start()
    yield server
    server.stop()


@pytest.fixture
def releases(release_server):
    """The release server, emptied; by default it answers "no update" (204)."""
    release_server.reset()
    release_server.serve_manifest(None, status=204)
    return release_server


@pytest.fixture
def user_env(user_env, releases):
    # The release server is ready before any shell starts. It serves the development
    # certificate, which the build under test trusts as it does for the page.
    return user_env


class Signer:
    def __init__(self, secret: Path) -> None:
        self.secret = secret

    def sign(self, package: Path) -> str:
        """Base64 of the minisign signature file, as the manifest carries it."""
        signature = package.with_name(package.name + ".minisig")
        subprocess.run(["minisign", "-S", "-s", str(self.secret), "-m", str(package), "-x", str(signature),
                        "-t", "test release"], check=True, timeout=30, capture_output=True, stdin=subprocess.DEVNULL)
        return base64.b64encode(signature.read_bytes()).decode()


@pytest.fixture(scope="session")
def signer():
    if not SECRET_KEY.is_file() or not PUBLIC_KEY.is_file():
        pytest.skip(f"no test signing key in {KEY_DIR} (see tests/e2e/update/conftest.py)")
    compiled = base64.b64encode(PUBLIC_KEY.read_bytes()).decode().encode()
    if compiled not in shell_binary().read_bytes():
        pytest.skip(f"{shell_binary()} was not configured with the key in {PUBLIC_KEY} "
                    "(see tests/e2e/update/conftest.py)")
    return Signer(SECRET_KEY)
