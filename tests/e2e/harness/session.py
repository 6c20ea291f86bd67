"""Starts the end-to-end test desktop by hand, for debugging (see scripts/test-desktop.sh).

Brings up what the test fixtures bring up (private network namespace, Xvfb + openbox, a private
session bus, the reference app in test mode on 8443 and 8445, a throwaway HOME with the URL
recorder), optionally starts the shell, then runs a command (by default an interactive shell) in
that environment and tears everything down when it ends.
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from . import netns
from .desktop import Desktop
from .refapp import APP_URL, REPO, RefAppClient, RefAppServer
from .shell import Shell, shell_binary
from .urlhandler import UserEnv


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="test-desktop.sh", description=__doc__.splitlines()[0])
    parser.add_argument("--with-shell", action="store_true", help="start the shell once the desktop is up")
    parser.add_argument("--host-network", action="store_true", help="stay on the host's network")
    parser.add_argument("--keep", action="store_true", help="keep the temporary directory afterwards")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="command to run (default: $SHELL)")
    args = parser.parse_args(argv)

    if not args.host_network:
        failure = netns.enter_private_network()
        if failure:
            print(f"test-desktop: staying on the host network: {failure}", file=sys.stderr)

    root = Path(tempfile.mkdtemp(prefix="moravel-test-desktop-"))
    desk = server = shell = None
    try:
        desk = Desktop(root / "desktop").start()
        server = RefAppServer(root / "refapp", desk.base_env()).start()
        user = UserEnv(root / "user", desk.base_env())
        env = dict(user.env)
        env.update({
            "MORAVEL_TEST_DESKTOP": str(root),
            "MORAVEL_OPENED_URLS": str(user.opened_file),
            "PS1": "(moravel test desktop) \\w \\$ ",
        })
        if args.with_shell:
            if not shell_binary().exists():
                print(f"test-desktop: {shell_binary()} is not built", file=sys.stderr)
                return 1
            RefAppClient().reset()
            shell = Shell(env, root / "shell").start()
            shell.wait_for_window(40)
            RefAppClient().wait_for_load(40, href=APP_URL)
        print(f"test desktop in {root}\n"
              f"  DISPLAY={env['DISPLAY']}\n"
              f"  DBUS_SESSION_BUS_ADDRESS={env['DBUS_SESSION_BUS_ADDRESS']}\n"
              f"  HOME={env['HOME']}\n"
              f"  reference app: {APP_URL} and https://localhost:8445/ (test routes on)\n"
              f"  URLs given to the default handler: {user.opened_file}\n"
              + (f"  shell log: {shell.log_path}\n" if shell else ""), flush=True)
        command = args.command[1:] if args.command[:1] == ["--"] else args.command
        command = command or [os.environ.get("SHELL", "/bin/bash")]
        return subprocess.call(command, env=env, cwd=REPO)
    finally:
        if shell is not None:
            shell.kill()
        if server is not None:
            server.stop()
        if desk is not None:
            desk.stop()
        if args.keep:
            print(f"kept {root}", file=sys.stderr)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
