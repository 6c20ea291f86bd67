/*
 * Parses an RFC 3339 date-time into seconds since the epoch in UTC. Reader walks the text with a
 * single position, and each step either consumes exactly what it expects or fails with a message
 * naming the part and often its offset, so parse_rfc3339 is a straight sequence of calls. Ranges
 * are checked as each part is read, including month lengths and leap years. A fraction of any
 * length is accepted but discarded.
 */
#include "updater/rfc3339.hpp"

#include <fmt/format.h>

namespace moravel::updater {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads exactly `count` digits as a number in [low, high].
  Result<int> number(std::size_t count, int low, int high, std::string_view what) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (pos_ >= text_.size()) return fail(fmt::format("premature end of input while reading the {}", what));
      char c = text_[pos_];
      if (c < '0' || c > '9') return fail(fmt::format("expected a digit of the {} at offset {}", what, pos_));
      // count is at most 4, so the accumulated value cannot overflow an int.
      value = value * 10 + (c - '0');
      ++pos_;
    }
    if (value < low || value > high) return fail(fmt::format("the {} {} is out of range", what, value));
    return value;
  }

  Result<void> literal(std::string_view accepted, std::string_view what) {
    if (pos_ >= text_.size()) return fail(fmt::format("premature end of input, expected {}", what));
    if (accepted.find(text_[pos_]) == std::string_view::npos) {
      return fail(fmt::format("expected {} at offset {}", what, pos_));
    }
    ++pos_;
    return {};
  }

  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  // No bounds check; callers test at_end first.
  [[nodiscard]] char peek() const { return text_[pos_]; }
  [[nodiscard]] std::size_t pos() const { return pos_; }
  void skip() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already be in 1..12, which parse_rfc3339 ensures before calling.
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

Result<std::chrono::sys_seconds> parse_rfc3339(std::string_view text) {
  Reader in(text);
  const int year = MORAVEL_TRY(in.number(4, 0, 9999, "year"));
  MORAVEL_TRY(in.literal("-", "'-' after the year"));
  const int month = MORAVEL_TRY(in.number(2, 1, 12, "month"));
  MORAVEL_TRY(in.literal("-", "'-' after the month"));
  const int day = MORAVEL_TRY(in.number(2, 1, 31, "day"));
  // Checked right after the day is read, so "2023-02-29" fails here whatever follows.
  if (day > days_in_month(year, month)) {
    return fail(fmt::format("the day {} does not exist in {:04}-{:02}", day, year, month));
  }
  MORAVEL_TRY(in.literal("Tt", "'T' between the date and the time"));
  const int hour = MORAVEL_TRY(in.number(2, 0, 23, "hour"));
  MORAVEL_TRY(in.literal(":", "':' after the hour"));
  const int minute = MORAVEL_TRY(in.number(2, 0, 59, "minute"));
  MORAVEL_TRY(in.literal(":", "':' after the minute"));
  const int second = MORAVEL_TRY(in.number(2, 0, 60, "second"));
  // 23:59:60 is accepted and 23:58:60 is not; the hour is not checked, so 12:59:60 passes too.
  if (second == 60 && minute != 59) return fail("a leap second can only follow the 59th minute");
  if (!in.at_end() && in.peek() == '.') {
    in.skip();
    std::size_t digits_start = in.pos();
    while (!in.at_end() && in.peek() >= '0' && in.peek() <= '9') in.skip();
    // A '.' must be followed by at least one digit; the digits are skipped and do not affect the
    // result.
    if (in.pos() == digits_start) return fail(fmt::format("expected a digit of the fraction at offset {}", in.pos()));
  }
  if (in.at_end()) return fail("premature end of input, expected the UTC offset");
  int offset_minutes = 0;
  if (in.peek() == 'Z' || in.peek() == 'z') {
    in.skip();
  } else {
    int sign = in.peek() == '-' ? -1 : 1;
    MORAVEL_TRY(in.literal("+-", "'Z' or a UTC offset"));
    const int offset_hour = MORAVEL_TRY(in.number(2, 0, 23, "offset hour"));
    MORAVEL_TRY(in.literal(":", "':' in the UTC offset"));
    const int offset_minute = MORAVEL_TRY(in.number(2, 0, 59, "offset minute"));
    // For example "+05:30" gives 330 and "-01:00" gives -60.
    offset_minutes = sign * (offset_hour * 60 + offset_minute);
  }
  if (!in.at_end()) return fail(fmt::format("unexpected trailing characters at offset {}", in.pos()));

  using namespace std::chrono;
  // Subtracting the offset turns local time into UTC: 10:00:00+02:00 becomes 08:00:00Z. A second
  // of 60 adds one more second, landing on :00 of the next minute.
  auto date = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
  // A leap second is folded into the following second, as the POSIX clock does.
  return sys_days{date} + hours{hour} + minutes{minute} + seconds{second} - minutes{offset_minutes};
}

}  // namespace moravel::updater
