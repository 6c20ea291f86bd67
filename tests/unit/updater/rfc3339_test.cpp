/*
 * Tests parse_rfc3339: accepted date-times must give the same instant in Unix seconds whatever
 * their offset or letter case, and refused texts must give an exact message naming the reason and,
 * where it applies, the byte offset.
 */
#include <gtest/gtest.h>

#include "updater/rfc3339.hpp"

namespace moravel::updater {
namespace {

TEST(Rfc3339, AcceptsDateTimesAndGivesTheInstantInUtc) {
  struct Case {
    const char* text;
    std::int64_t unix_seconds;
  };
  // Offsets are undone to reach UTC: 21:25:57+02:00 minus two hours and 14:55:57-04:30 plus four
  // and a half hours both give 19:25:57Z; fractions are dropped, and the leap second 23:59:60
  // lands on the next day's first second, 1483228800.
  const Case cases[] = {
      {"2020-06-22T19:25:57Z", 1592853957},
      {"2020-06-22t19:25:57z", 1592853957},
      {"2020-06-22T21:25:57+02:00", 1592853957},
      {"2020-06-22T14:55:57-04:30", 1592853957},
      {"2020-06-22T19:25:57.123456789Z", 1592853957},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"1970-01-01T00:00:00Z", 0},
      {"2016-12-31T23:59:60Z", 1483228800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->time_since_epoch().count(), c.unix_seconds);
  }
}

TEST(Rfc3339, RefusesAnythingElseWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Offsets count from 0: in "2020-06-22T19:25:57+0200" the '+' is at 19, so ':' is expected at 22
  // where a '0' stands; a one-digit month fails at offset 6, on the '-'.
  const Case cases[] = {
      {"yesterday", "expected a digit of the year at offset 0"},
      {"", "premature end of input while reading the year"},
      {"2020-06-22", "premature end of input, expected 'T' between the date and the time"},
      {"2020-06-22 19:25:57Z", "expected 'T' between the date and the time at offset 10"},
      {"2020-13-01T00:00:00Z", "the month 13 is out of range"},
      {"2021-02-29T00:00:00Z", "the day 29 does not exist in 2021-02"},
      {"2020-04-31T00:00:00Z", "the day 31 does not exist in 2020-04"},
      {"2020-06-22T24:00:00Z", "the hour 24 is out of range"},
      {"2020-06-22T19:60:00Z", "the minute 60 is out of range"},
      {"2020-06-22T19:25:60Z", "a leap second can only follow the 59th minute"},
      {"2020-06-22T19:25:57", "premature end of input, expected the UTC offset"},
      {"2020-06-22T19:25:57.Z", "expected a digit of the fraction at offset 20"},
      {"2020-06-22T19:25:57+0200", "expected ':' in the UTC offset at offset 22"},
      {"2020-06-22T19:25:57+24:00", "the offset hour 24 is out of range"},
      {"2020-06-22T19:25:57Z ", "unexpected trailing characters at offset 20"},
      {"2020-6-22T19:25:57Z", "expected a digit of the month at offset 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_rfc3339(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, c.reason);
  }
}

}  // namespace
}  // namespace moravel::updater
