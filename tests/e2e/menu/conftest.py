"""Fixtures for the menu tests: the shell's window id and environment in one place."""

from __future__ import annotations

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
