"""Polling with a deadline: every wait in the harness ends, one way or another."""

from __future__ import annotations

import time
from typing import Callable, TypeVar

T = TypeVar("T")


class WaitTimeout(AssertionError):
    """A condition did not come true in time. An AssertionError, so pytest reports it as a
    failed expectation with our message rather than as an internal error."""


def wait_until(check: Callable[[], T | None], timeout: float, what: str,
               interval: float = 0.05, details: Callable[[], str] | None = None) -> T:
    """Call check() until it returns something truthy and return that, or fail after timeout
    seconds with a message naming what was awaited (plus details(), if given)."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            extra = ""
            if details is not None:
                try:
                    extra = "\n" + details()
                except Exception as err:  # the details are a courtesy; never mask the timeout
                    extra = f"\n(could not collect details: {err})"
            raise WaitTimeout(f"timed out after {timeout:.1f}s waiting for {what}{extra}")
        time.sleep(interval)
