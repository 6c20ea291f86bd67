#pragma once
// A sink that keeps every record it is given, from any thread, for tests to compare.
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "logging/log.hpp"

namespace moravel::log::testing {

struct Line {
  Level level;
  std::string target;
  std::string message;
  friend bool operator==(const Line&, const Line&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Line& line) {
    return out << level_name(line.level) << " [" << line.target << "] " << line.message;
  }
};

class CapturingSink : public Sink {
 public:
  void write(const Record& record) noexcept override {
    std::lock_guard lock(mutex_);
    lines_.push_back({record.level, std::string(record.target), std::string(record.message)});
  }
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace moravel::log::testing
