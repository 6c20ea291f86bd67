/*
 * Drives run_update_check through fake ports and compares, step by step, what a user would see and
 * what gets logged. A Scenario fixes the check's outcome, the user's answer and the installation's
 * outcome. A Recorder turns it into UpdatePorts whose callbacks record each message, offer, spawn,
 * install and restart into one list. Offer answers and spawned work are queued rather than run at
 * once, and the test drains that queue after run_update_check returns, the way a dialog click and
 * a worker would call back later. Exceptions thrown by the ports get their own test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/captured_log.hpp"
#include "update/update_flow.hpp"
#include "update/update_texts.hpp"

namespace moravel {
namespace {

// Unanswered stands for a dialog closed without a choice: the offer is recorded but its callback
// is never queued, so nothing follows it.
enum class Answer { Install, Later, Unanswered };

// One row of the table test. Rows are aggregate-initialized by position, so the field order here
// is the order of the values in each row below.
struct Scenario {
  const char* name;
  bool user_requested;
  // What the check gives: an error text, or a release (version and notes), or neither.
  std::optional<std::string> check_error;
  // A version with no check_error means an update is found; its notes may be absent, blank or
  // padded with white space.
  std::optional<std::string> version;
  std::optional<std::string> notes;
  Answer answer = Answer::Later;
  // When set, the installer records "install" and then fails with this text instead of succeeding.
  std::optional<std::string> install_error;
  std::vector<std::string> seen;  // what the user sees and what the flow does, in order
  // Expected captured log lines in order, each as level, target and message.
  std::vector<std::string> log;
  // With stopped set, the fake services fail with ECANCELED. The expected outcome is an INFO line
  // saying the check stopped, with no dialog and no restart.
  bool stopped = false;  // the errors are those of work stopped by a quit
};

// The final return covers values outside the three enumerators, because the switch has no default.
const char* kind_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::Info: return "Info";
    case MessageKind::Warning: return "Warning";
    case MessageKind::Error: return "Error";
  }
  return "?";
}

// Plays the user and the services for one check and writes down what happens.
class Recorder {
 public:
  // Only a reference is kept, so the Scenario must outlive the Recorder and every callable it
  // hands out.
  explicit Recorder(const Scenario& scenario) : scenario_(scenario) {}

  // Every callback captures this, so the Recorder must live until run_everything_left has drained
  // the queue; the returned ports do not keep it alive.
  std::shared_ptr<const UpdatePorts> ports() {
    auto ports = std::make_shared<UpdatePorts>();
    ports->check = [this]() -> Result<std::optional<FoundUpdate>> {
      // The error number is ECANCELED only when the scenario is marked as stopped by a quit, and 0
      // otherwise. Per the expected rows, this number is what separates a quiet stop from a
      // reported failure.
      if (scenario_.check_error) return fail(*scenario_.check_error, scenario_.stopped ? ECANCELED : 0);
      if (!scenario_.version) return std::optional<FoundUpdate>();
      // The found update carries its own installer, which records "install" and returns the
      // scenario's install error, if any. The path given here is what restart_after_flush later
      // receives.
      return std::optional<FoundUpdate>(FoundUpdate{*scenario_.version, scenario_.notes,
                                                    [this]() -> Result<void> {
                                                      seen.push_back("install");
                                                      if (scenario_.install_error)
                                                        return fail(*scenario_.install_error,
                                                                    scenario_.stopped ? ECANCELED : 0);
                                                      return {};
                                                    },
                                                    "/opt/Moravel.AppImage"});
    };
    ports->show_message = [this](std::string title, std::string text, MessageKind kind) {
      seen.push_back("message [" + title + "] [" + text + "] " + kind_name(kind));
    };
    ports->show_offer = [this](std::string title, std::string text, std::function<void(bool)> answered) {
      seen.push_back("offer [" + title + "] [" + text + "]");
      // The answer comes later, from elsewhere, like a click on a dialog.
      if (scenario_.answer != Answer::Unanswered) {
        // The accept flag is computed now, so the queued answer is true only for Answer::Install
        // and false for Answer::Later.
        later_.push_back([answered, accept = scenario_.answer == Answer::Install] { answered(accept); });
      }
    };
    // Work is queued rather than run, so "install" can only appear after "spawn", once the test
    // drains the queue.
    ports->spawn = [this](std::function<void()> work) {
      seen.push_back("spawn");
      later_.push_back(std::move(work));
    };
    ports->restart_after_flush = [this](const std::filesystem::path& program) {
      seen.push_back("restart after flush from " + program.string());
    };
    return ports;
  }

  // Each callable is popped before it runs, so callables it queues itself, such as an answer that
  // spawns the installation, are picked up by the same loop. The loop ends only when nothing is
  // left.
  void run_everything_left() {
    while (!later_.empty()) {
      auto next = std::move(later_.front());
      later_.pop_front();
      next();
    }
  }

  // Every port appends here in call order; the result is compared with Scenario::seen.
  std::vector<std::string> seen;

 private:
  const Scenario& scenario_;
  std::deque<std::function<void()>> later_;
};

// Product name, current version and website host for every flow. The host feeds the download hint
// in failure messages.
const UpdateFacts facts{"Moravel", "0.1.0", "moravel.test"};

TEST(UpdateFlow, FollowsEachPathToItsEnd) {
  // check_failed_text appends this hint to each failure shown to the user, built from the website
  // host in facts.
  const std::string hint = "\n\nYou can download the latest version from moravel.test/download.";
  const std::string status_404 = "`Download request failed with status: 404 Not Found`";
  // Fields by position: name, user_requested, check_error, version, notes, answer, install_error,
  // seen, log and, in the last two rows, stopped. An automatic check (user_requested false) stays
  // silent when there is no update and only logs a failure, while a requested check shows a notice
  // or a Warning. Both kinds show offers. Notes lose leading and trailing white space, including
  // the ideographic space U+3000, and notes that trim to nothing give the short offer.
  const Scenario scenarios[] = {
      {"automatic check, no update: silence", false, {}, {}, {}, Answer::Later, {}, {}, {}},
      {"requested check, no update: the notice",
       true,
       {},
       {},
       {},
       Answer::Later,
       {},
       {"message [You have the latest version] [Moravel 0.1.0 is the latest version.] Info"},
       {}},
      {"automatic check still offers",
       false,
       {},
       "0.2.0",
       "Faster start.",
       Answer::Later,
       {},
       {"offer [Update available] [Moravel 0.2.0 is available.\n\nFaster start.]"},
       {}},
      {"notes trimmed to one blank line",
       true,
       {},
       "0.2.0",
       "\n\n  Faster start.\nFewer crashes.\n \n",
       Answer::Later,
       {},
       {"offer [Update available] [Moravel 0.2.0 is available.\n\nFaster start.\nFewer crashes.]"},
       {}},
      {"white-space notes give the short offer",
       true,
       {},
       "0.2.0",
       " \n\t\n\u3000",
       Answer::Later,
       {},
       {"offer [Update available] [Moravel 0.2.0 is available.]"},
       {}},
      {"no notes give the short offer",
       false,
       {},
       "1.0.0",
       std::nullopt,
       Answer::Later,
       {},
       {"offer [Update available] [Moravel 1.0.0 is available.]"},
       {}},
      {"closing the offer unanswered does nothing",
       true,
       {},
       "0.2.0",
       "x",
       Answer::Unanswered,
       {},
       {"offer [Update available] [Moravel 0.2.0 is available.\n\nx]"},
       {}},
      {"install and restart",
       false,
       {},
       "0.2.0",
       std::nullopt,
       Answer::Install,
       {},
       {"offer [Update available] [Moravel 0.2.0 is available.]", "spawn", "install",
        "restart after flush from /opt/Moravel.AppImage"},
       {"INFO moravel_lib::update installing update 0.2.0"}},
      {"automatic check whose download fails only logs",
       false,
       {},
       "0.2.0",
       std::nullopt,
       Answer::Install,
       status_404,
       {"offer [Update available] [Moravel 0.2.0 is available.]", "spawn", "install"},
       {"INFO moravel_lib::update installing update 0.2.0",
        "ERROR moravel_lib::update update check failed: " + status_404}},
      {"requested check whose download fails tells the user",
       true,
       {},
       "0.2.0",
       std::nullopt,
       Answer::Install,
       status_404,
       {"offer [Update available] [Moravel 0.2.0 is available.]", "spawn", "install",
        "message [Could not check for updates] [" + status_404 + hint + "] Warning"},
       {"INFO moravel_lib::update installing update 0.2.0",
        "ERROR moravel_lib::update update check failed: " + status_404}},
      {"requested check that fails",
       true,
       "Could not fetch a valid release JSON from the remote",
       {},
       {},
       Answer::Later,
       {},
       {"message [Could not check for updates] [Could not fetch a valid release JSON from the remote" + hint +
        "] Warning"},
       {"ERROR moravel_lib::update update check failed: Could not fetch a valid release JSON from the remote"}},
      {"automatic check that fails only logs",
       false,
       "Updater does not have any endpoints set.",
       {},
       {},
       Answer::Later,
       {},
       {},
       {"ERROR moravel_lib::update update check failed: Updater does not have any endpoints set."}},
      {"a percent sign reaches the dialog as it is",
       true,
       "100% broken {}",
       {},
       {},
       Answer::Later,
       {},
       {"message [Could not check for updates] [100% broken {}" + hint + "] Warning"},
       {"ERROR moravel_lib::update update check failed: 100% broken {}"}},
      {"a requested check stopped by a quit ends quietly",
       true,
       "error sending request for url (https://localhost/latest.json): Operation was cancelled",
       {},
       {},
       Answer::Later,
       {},
       {},
       {"INFO moravel_lib::update update check stopped: the shell is quitting"},
       true},
      {"a download stopped by a quit ends quietly, without a restart",
       true,
       {},
       "0.2.0",
       std::nullopt,
       Answer::Install,
       "error reading the response body: Operation was cancelled",
       {"offer [Update available] [Moravel 0.2.0 is available.]", "spawn", "install"},
       {"INFO moravel_lib::update installing update 0.2.0",
        "INFO moravel_lib::update update check stopped: the shell is quitting"},
       true},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // A new CapturedLog for each scenario, so log.lines() is compared one scenario at a time.
    testing::CapturedLog log;
    Recorder recorder(scenario);
    // Whatever is offered or spawned waits in the Recorder's queue until the next line drains it.
    run_update_check(recorder.ports(), facts, scenario.user_requested);
    recorder.run_everything_left();
    EXPECT_EQ(recorder.seen, scenario.seen);
    EXPECT_EQ(log.lines(), scenario.log);
  }
}

TEST(UpdateFlow, TheAnswerNeverRunsTheInstallationOnTheAnsweringThread) {
  // An install answer with nothing failing, so the only difference from the table is who delivers
  // the answer.
  const Scenario scenario{"", true, {}, "0.2.0", std::nullopt, Answer::Install, {}, {}, {}};
  Recorder recorder(scenario);
  std::function<void(bool)> answer;
  // ports() hands out a pointer to const, but make_shared built the object non-const, so casting
  // the const away to replace show_offer is defined behaviour.
  auto ports = std::const_pointer_cast<UpdatePorts>(recorder.ports());
  // The answer callback is kept for the test to call directly. This show_offer records nothing, so
  // the list starts at "spawn".
  ports->show_offer = [&answer](std::string, std::string, std::function<void(bool)> answered) {
    answer = std::move(answered);
  };
  run_update_check(ports, facts, true);
  ASSERT_TRUE(answer);
  answer(true);  // the dialog's thread returns at once: the work is only queued
  // Only the spawn is recorded; had the answer installed on this thread, "install" would already
  // follow it.
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"spawn"});
  recorder.run_everything_left();
  EXPECT_EQ(recorder.seen,
            (std::vector<std::string>{"spawn", "install", "restart after flush from /opt/Moravel.AppImage"}));
}

TEST(UpdateFlow, WhatEscapesACheckOrAnInstallationIsAFailedCheck) {
  const std::string hint = "\n\nYou can download the latest version from moravel.test/download.";
  // throw_in_check chooses where std::bad_alloc is thrown: in the check itself, or in the
  // installer of a found update.
  struct Case {
    const char* name;
    bool throw_in_check;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"check", true, {"message [Could not check for updates] [std::bad_alloc" + hint + "] Warning"}},
      {"installation",
       false,
       {"offer", "spawn", "message [Could not check for updates] [std::bad_alloc" + hint + "] Warning"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::CapturedLog log;
    std::vector<std::string> seen;
    std::deque<std::function<void()>> later;
    auto ports = std::make_shared<UpdatePorts>();
    // c is captured by reference; it lives in the cases array for the whole loop.
    ports->check = [&c]() -> Result<std::optional<FoundUpdate>> {
      if (c.throw_in_check) throw std::bad_alloc();
      return std::optional<FoundUpdate>(
          FoundUpdate{"0.2.0", {}, []() -> Result<void> { throw std::bad_alloc(); }, "/opt/Moravel.AppImage"});
    };
    ports->show_message = [&seen](std::string title, std::string text, MessageKind kind) {
      seen.push_back("message [" + title + "] [" + text + "] " + kind_name(kind));
    };
    ports->show_offer = [&seen, &later](std::string, std::string, std::function<void(bool)> answered) {
      seen.push_back("offer");
      // Every offer is accepted, so the installation case reaches spawn.
      later.push_back([answered] { answered(true); });
    };
    ports->spawn = [&seen, &later](std::function<void()> work) {
      seen.push_back("spawn");
      later.push_back(std::move(work));
    };
    ports->restart_after_flush = [&seen](const std::filesystem::path&) { seen.push_back("restart after flush"); };
    // A requested check, so the failure is shown as a Warning as well as logged.
    run_update_check(ports, facts, true);
    while (!later.empty()) {
      auto next = std::move(later.front());
      later.pop_front();
      next();
    }
    EXPECT_EQ(seen, c.seen);
    // Only the last line is checked, because the installation case logs its installing line before
    // the failure.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back(), "ERROR moravel_lib::update update check failed: std::bad_alloc");
  }
}

TEST(UpdateTexts, MatchTheDialogs) {
  EXPECT_EQ(offer_title, "Update available");
  EXPECT_EQ(install_button, "Install and Restart");
  EXPECT_EQ(later_button, "Later");
  EXPECT_EQ(latest_version_title, "You have the latest version");
  EXPECT_EQ(check_failed_title, "Could not check for updates");
  // The hint uses the host passed in, here moravel.app, not the host from facts.
  EXPECT_EQ(check_failed_text("boom", "moravel.app"),
            "boom\n\nYou can download the latest version from moravel.app/download.");
}

}  // namespace
}  // namespace moravel
