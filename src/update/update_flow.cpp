#include "update/update_flow.hpp"

#include <cerrno>
#include <exception>

#include "logging/log.hpp"
#include "update/update_texts.hpp"

namespace moravel {
namespace {

// Every failure ends here, whether the check was asked for or not; only an asked-for check
// tells the user. Work stopped by a quit did not fail: the user is leaving, and told nothing.
void report_failure(const UpdatePorts& ports, const UpdateFacts& facts, bool user_requested, const Error& error) {
  if (error.code == ECANCELED) {
    log::info(log::target::update, "update check stopped: the shell is quitting");
    return;
  }
  log::error(log::target::update, "update check failed: {}", error.message);
  if (!user_requested) return;
  ports.show_message(std::string(check_failed_title), check_failed_text(error.message, facts.website_host),
                     MessageKind::Warning);
}

// A step that throws (an allocation failure on a hostile answer, say) fails like any other,
// so that the failure is logged and the shell goes on.
template <class Step>
auto guarded(const Step& step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("an unknown error");
  }
}

void install(const std::shared_ptr<const UpdatePorts>& ports, const UpdateFacts& facts, bool user_requested,
             const FoundUpdate& update) {
  log::info(log::target::update, "installing update {}", update.version);
  if (auto installed = guarded(update.download_and_install); !installed) {
    report_failure(*ports, facts, user_requested, installed.error());
    return;
  }
  ports->restart_after_flush(update.restart_program);
}

void offer(const std::shared_ptr<const UpdatePorts>& ports, const UpdateFacts& facts, bool user_requested,
           FoundUpdate update) {
  std::string text = offer_text(facts.product, update.version, update.notes);
  auto answered = [ports, facts, user_requested, update = std::move(update)](bool accepted) {
    // "Later" and every other way of closing the offer forget it; nothing is remembered.
    if (!accepted) return;
    ports->spawn([ports, facts, user_requested, update] { install(ports, facts, user_requested, update); });
  };
  ports->show_offer(std::string(offer_title), std::move(text), std::move(answered));
}

}  // namespace

void run_update_check(const std::shared_ptr<const UpdatePorts>& ports, const UpdateFacts& facts, bool user_requested) {
  auto found = guarded(ports->check);
  if (!found) {
    report_failure(*ports, facts, user_requested, found.error());
    return;
  }
  if (!*found) {
    if (user_requested) {
      ports->show_message(std::string(latest_version_title), latest_version_text(facts.product, facts.running_version),
                          MessageKind::Info);
    }
    return;
  }
  offer(ports, facts, user_requested, std::move(**found));
}

}  // namespace moravel
