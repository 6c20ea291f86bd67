/*
 * Checks that process_start_ticks counts fields from the last ")" of the command name and returns
 * field 22, the start time, of a stat line. In the first case, "S" is field 3 and 123456 is field
 * 22; a cut line, a non-numeric value or an empty line gives no value.
 */
#include <gtest/gtest.h>

#include <optional>

#include "lib/startup_timeline.hpp"

namespace {

using moravel::process_start_ticks;

TEST(ProcessStartTicks, ReadsField22AfterTheCommandName) {
  struct Case {
    const char* name;
    const char* line;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"plain name", "4242 (moravel) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 7 0 123456 1000000 500", 123456},
      // A name can hold spaces and parentheses; only the last ")" ends it.
      {"name with spaces and parentheses", "77 (a) b (c) R 1 77 77 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 987 4096 10", 987},
      {"line cut before the start time", "1 (x) S 0 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", std::nullopt},
      {"start time not a number", "1 (x) S 0 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 12ab 5", std::nullopt},
      {"no name at all", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(process_start_ticks(c.line), c.expected);
  }
}

}  // namespace
