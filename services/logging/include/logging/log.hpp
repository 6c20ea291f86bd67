#pragma once
// The process-wide logging facade. Any module, any thread:
//
//   log::info(log::target::flush, "{}: the page flushed its drafts", kind);
//
// The level is compared before anything is formatted, so a suppressed record costs one load.
#include <fmt/format.h>

#include <atomic>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

namespace moravel::log {

enum class Level : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level) noexcept;

namespace target {
inline constexpr std::string_view lib = "moravel_lib";
inline constexpr std::string_view flush = "moravel_lib::flush";
inline constexpr std::string_view menu = "moravel_lib::menu";
inline constexpr std::string_view capture = "moravel_lib::capture";
inline constexpr std::string_view update = "moravel_lib::update";
inline constexpr std::string_view download = "moravel_lib::download";
}  // namespace target

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
  std::source_location where;
};

// Whatever receives records once the logger is installed.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record) noexcept = 0;
};

// Installs the process-wide sink and filter. Records issued before are discarded.
void install(Sink* sink, Level max_level) noexcept;
void set_max_level(Level level) noexcept;

namespace detail {
extern std::atomic<int> max_level;
void emit(Level level, std::string_view target, std::string message, std::source_location where) noexcept;

template <class... Args>
struct FormatAt {
  template <class S>
  consteval FormatAt(const S& text, std::source_location location = std::source_location::current())
      : format(text), where(location) {}
  fmt::format_string<Args...> format;
  std::source_location where;
};
}  // namespace detail

inline bool enabled(Level level) noexcept {
  return static_cast<int>(level) <= detail::max_level.load(std::memory_order_relaxed);
}

template <class... Args>
void write(Level level, std::string_view target, detail::FormatAt<std::type_identity_t<Args>...> format,
           Args&&... args) noexcept {
  if (!enabled(level)) return;
  try {
    detail::emit(level, target, fmt::format(format.format, std::forward<Args>(args)...), format.where);
  } catch (...) {
    // Formatting can only throw on allocation failure; a log line is not worth dying for.
  }
}

#define MORAVEL_LOG_LEVEL_FUNCTION(name, level)                                              \
  template <class... Args>                                                                   \
  void name(std::string_view target, detail::FormatAt<std::type_identity_t<Args>...> format, \
            Args&&... args) noexcept {                                                       \
    write<Args...>(level, target, format, std::forward<Args>(args)...);                      \
  }
MORAVEL_LOG_LEVEL_FUNCTION(error, Level::Error)
MORAVEL_LOG_LEVEL_FUNCTION(warn, Level::Warn)
MORAVEL_LOG_LEVEL_FUNCTION(info, Level::Info)
MORAVEL_LOG_LEVEL_FUNCTION(debug, Level::Debug)
MORAVEL_LOG_LEVEL_FUNCTION(trace, Level::Trace)
#undef MORAVEL_LOG_LEVEL_FUNCTION

}  // namespace moravel::log
