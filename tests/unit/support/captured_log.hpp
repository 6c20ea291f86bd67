/*
 * A test log sink that turns each record into "level target message" and stores the lines under a
 * mutex. Records written from any thread can then be read back as a copy through lines().
 */
#pragma once
// Collects log records in memory for assertions. Installs itself for its lifetime.
#include <mutex>
#include <string>
#include <vector>

#include "logging/log.hpp"

namespace moravel::testing {

class CapturedLog final : public log::Sink {
 public:
  // Installs itself at level Info. The destructor installs no sink with level Off, so any sink
  // installed earlier is not restored.
  CapturedLog() { log::install(this, log::Level::Info); }
  ~CapturedLog() override { log::install(nullptr, log::Level::Off); }

  void write(const log::Record& record) noexcept override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(log::level_name(record.level)) + " " + std::string(record.target) + " " +
                     std::string(record.message));
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace moravel::testing
