#pragma once
// One update check from question to restart, written against the few operations it needs so
// that it runs the same with the real updater, dialogs and flush as with test doubles.
//
// A check either finds nothing (a notice when the user asked), finds a release and offers it,
// or fails. "Later" ends the offer; "Install and Restart" downloads, verifies and installs, and
// then lets the page flush before the restart. Any failure is logged, and shown when the user
// asked for the check; a step that fails with the code ECANCELED was stopped by a quit, which
// is logged as such and shown to nobody.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.hpp"
#include "update/message_kind.hpp"

namespace moravel {

struct FoundUpdate {
  std::string version;
  std::optional<std::string> notes;
  // Downloads, verifies and installs this release. Blocks the thread it runs on.
  std::function<Result<void>()> download_and_install;
  // The program to start after the installation.
  std::filesystem::path restart_program;
};

struct UpdatePorts {
  // Builds the updater and asks the endpoint; nothing when the running version is the newest.
  std::function<Result<std::optional<FoundUpdate>>()> check;
  // A message with one OK button; returns at once.
  std::function<void(std::string title, std::string text, MessageKind kind)> show_message;
  // The offer with its two buttons; returns at once. `answered` runs at most once, with true for
  // the affirmative button; a dialog that goes away unanswered drops it without a call.
  std::function<void(std::string title, std::string text, std::function<void(bool)> answered)> show_offer;
  // Runs work on the background runtime; returns at once.
  std::function<void(std::function<void()> work)> spawn;
  // Lets the page flush, then restarts into the installed version at the given path.
  std::function<void(const std::filesystem::path& program)> restart_after_flush;
};

struct UpdateFacts {
  std::string product;          // "Moravel"
  std::string running_version;  // "0.1.0"
  std::string website_host;     // ends the failure notice
};

// The check, run on a worker. It ends when the offer is on screen; the answer resumes the flow
// as new work on the runtime, so no thread waits for the user.
void run_update_check(const std::shared_ptr<const UpdatePorts>& ports, const UpdateFacts& facts, bool user_requested);

}  // namespace moravel
