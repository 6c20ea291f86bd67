"""Assertions shared by the end-to-end tests."""

from __future__ import annotations

from .refapp import RefAppClient


def assert_page_stayed(app: RefAppClient, home_page: dict) -> dict:
    """The page that answered home_page is still the one in the window, at the same address,
    and nothing else was loaded since observations were last cleared."""
    now = app.ping()
    assert now["page"] == home_page["page"], (
        f"the page in the window was replaced: was instance {home_page['page']} at {home_page['href']}, "
        f"now {now['page']} at {now['href']}\n{app.describe()}")
    assert now["href"] == home_page["href"], f"the page moved from {home_page['href']} to {now['href']}"
    loads = app.observations("load")
    assert loads == [], f"something was loaded in the window: {[o['href'] for o in loads]}"
    return now


def events_named(app: RefAppClient, name: str) -> list[dict]:
    return [o for o in app.observations("event") if o.get("name") == name]
