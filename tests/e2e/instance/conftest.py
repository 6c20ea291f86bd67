"""Fixtures for the single-instance tests; the helpers live in instance_helpers.py."""

from __future__ import annotations

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from instance_helpers import BusMonitor, XState  # noqa: E402


@pytest.fixture
def bus_monitor(desktop):
    monitor = BusMonitor(desktop.bus_address)
    yield monitor
    monitor.close()


@pytest.fixture
def xstate(desktop):
    state = XState(desktop.display)
    yield state
    state.close()
