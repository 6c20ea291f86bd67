"""The page's Notification API inside the shell: permission granted without a prompt, and one
Desktop Notifications call per notification on the session bus."""

from __future__ import annotations

import time

import pytest

from harness.deadline import wait_until

pytestmark = pytest.mark.needs_shell

APP_NAME = "moravel"  # the file name of the shell's executable


def show(page, notifications: list, **plan) -> dict:
    return page.visit("notifications.html", "bridge-notifications", dict(plan, notifications=notifications))


def test_permission_is_granted_without_a_prompt_and_cannot_be_set(page):
    report = show(page, [])
    # Known from the page's first line on: nothing is asked of the shell on each load.
    assert report["atStart"] == "granted"
    assert report["afterLoad"] == "granted"
    assert report["assignError"] == {"name": "Error", "message": "Readonly property"}
    assert report["afterAssign"] == "granted"
    assert report["requested"] == "granted"
    assert report["afterRequest"] == "granted"


def test_each_notification_is_one_notify_call_on_a_connection_of_its_own(page, notification_server, bus_monitor):
    report = show(page, [
        ["Only a title", None],
        [None, None],
        ["Saved", {"body": "Your draft is safe.", "icon": "document-save", "sound": "message-new-instant",
                   "tag": "not-a-listed-key", "silent": True}],
    ])
    assert report["rejections"] == []
    # What is sent is a frozen copy: the page's own options object is left as it was.
    assert [c["optionsFrozen"] for c in report["created"]] == [None, None, False]
    calls = wait_until(lambda: (lambda got: got if len(got) >= 3 else None)(notification_server.calls()), 10,
                       "three Notify calls", details=lambda: repr(notification_server.calls()))
    time.sleep(0.5)
    calls = notification_server.calls()
    # Notifications are sent from workers without any order between them.
    by_summary = {call[3]: call for call in calls}
    assert len(calls) == 3 and len(by_summary) == 3, calls
    assert by_summary["Only a title"] == (APP_NAME, 0, APP_NAME, "Only a title", "", [], {}, -1)
    assert by_summary["Moravel"] == (APP_NAME, 0, APP_NAME, "Moravel", "", [], {}, -1)
    saved = by_summary["Saved"]
    assert saved[:6] == (APP_NAME, 0, "document-save", "Saved", "Your draft is safe.", [])
    assert {k: str(v) for k, v in saved[6].items()} == {"sound-name": "message-new-instant"}
    assert saved[7] == -1
    senders = bus_monitor.notify_senders()
    assert len(senders) == 3 and len(set(senders)) == 3, f"Notify calls share a connection: {senders}"


def test_one_options_object_serves_several_notifications(page, notification_server):
    report = show(page, [], reuse={"titles": ["First", "Second"], "options": {"body": "Shared body"}})
    assert report["reuse"] == [{"title": "First", "error": None}, {"title": "Second", "error": None}]
    assert report["reusedOptions"] == {"frozen": False, "keys": ["body"]}
    assert report["rejections"] == []
    wait_until(lambda: len(notification_server.calls()) >= 2, 10, "two Notify calls",
               details=lambda: repr(notification_server.calls()))
    time.sleep(0.5)
    assert sorted((call[3], call[4]) for call in notification_server.calls()) == [
        ("First", "Shared body"), ("Second", "Shared body")]


def test_bad_options_fail_and_show_nothing(page, notification_server):
    report = page.calls([
        ["plugin:notification|notify", {"options": {"title": "t", "body": 12}}],
        ["plugin:notification|notify", {"options": {"title": "t", "inboxLines": ["a", 1]}}],
        ["plugin:notification|notify", {"options": {"title": "fine", "someday": {"nested": [1, 2]}}}],
    ])
    assert [r["state"] for r in report["results"]] == ["rejected", "rejected", "resolved"]
    assert report["results"][0]["error"] == (
        "invalid args `options` for command `notify`: invalid type for field `body`: expected a string")
    assert report["results"][1]["error"] == (
        "invalid args `options` for command `notify`: invalid type for field `inboxLines`: expected an array of strings")
    wait_until(lambda: notification_server.calls(), 10, "the accepted notification")
    time.sleep(0.5)
    assert [call[3] for call in notification_server.calls()] == ["fine"]


def test_without_a_notification_server_the_page_still_succeeds(page, bus_monitor):
    log_start = page.shell.log_size()
    report = page.calls([["plugin:notification|notify", {"options": {"title": "Nobody listens"}}]] * 2)
    assert report["results"] == [{"cmd": "plugin:notification|notify", "state": "resolved", "value": None}] * 2
    # Both were really sent, into a bus where nobody owns the name.
    wait_until(lambda: len(bus_monitor.notify_senders()) == 2, 10, "two Notify calls on the bus")
    time.sleep(0.5)
    assert page.shell.alive()
    # Nothing about the failed delivery is logged.
    assert "notif" not in page.shell.log_text()[log_start:].lower()
