"""window.print() opens the toolkit's print dialog for the page; printing to a file gives a PDF
that holds the draft's text."""

from __future__ import annotations

import subprocess
import time

import pytest

from harness.deadline import wait_until

pytestmark = pytest.mark.needs_shell


def window_named(env: dict, name: str) -> int | None:
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], env=env,
                           capture_output=True, text=True, timeout=10)
    ids = [int(line) for line in found.stdout.split()]
    return ids[0] if ids else None


def window_size(env: dict, window: int) -> tuple[int, int]:
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)], env=env, check=True,
                           capture_output=True, text=True, timeout=10).stdout
    values = dict(line.split("=", 1) for line in shape.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def xdotool(env: dict, *args: str) -> None:
    subprocess.run(["xdotool", *args], env=env, check=True, timeout=10)


def test_print_dialog_prints_the_draft_to_a_pdf(shell, app, tmp_path):
    env = shell.env
    shell.screenshot(tmp_path / "before.png")
    seq = app.command("print")
    app.wait_for(lambda o: o["kind"] == "command-result" and o.get("cmd") == seq and o.get("stage") == "printing",
                 20, "the page to call window.print()")
    dialog = wait_until(lambda: window_named(env, "Print"), 30, "the print dialog", details=app.describe)
    time.sleep(1)
    # The only printer here is the toolkit's print-to-file backend: choose it, then Print.
    xdotool(env, "mousemove", "--window", str(dialog), "82", "104", "click", "1")
    time.sleep(1)
    shell.screenshot(tmp_path / "dialog.png")
    width, height = window_size(env, dialog)
    xdotool(env, "mousemove", "--window", str(dialog), str(width - 56), str(height - 34), "click", "1")
    home = shell.user.home
    pdf = wait_until(lambda: next(iter(sorted(home.rglob("*.pdf")) + sorted(shell.workdir.rglob("*.pdf"))), None),
                     20, "the printed PDF")
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, timeout=30).stdout
    assert "A quiet place to write" in text
