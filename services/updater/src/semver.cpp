/*
 * Parses semantic version strings strictly and orders them. Version::parse reads the major, minor
 * and patch numbers through parse_number, then an optional '-' pre-release list and an optional
 * '+' build list through parse_identifiers. Any leftover character is an error that names the
 * offending byte. operator<=> compares the numbers, then the pre-release lists, then the build
 * lists, so only versions with identical text compare equal.
 */
#include "updater/semver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace moravel::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool is_numeric(std::string_view id) { return !id.empty() && std::all_of(id.begin(), id.end(), is_digit); }

std::string describe_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  // Printable ASCII is quoted as itself, and any other byte is shown in hex, so control bytes
  // never reach the message.
  if (byte >= 0x20 && byte < 0x7f) return fmt::format("'{}'", c);
  return fmt::format("byte 0x{:02X}", byte);
}

// Reads major, minor or patch at text[pos...] and advances pos past it.
Result<std::uint64_t> parse_number(std::string_view text, std::size_t& pos, std::string_view what) {
  if (pos >= text.size()) return fail(fmt::format("unexpected end of input while parsing {} version number", what));
  if (!is_digit(text[pos])) {
    return fail(fmt::format("unexpected character {} while parsing {} version number", describe_char(text[pos]), what));
  }
  std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    auto digit = static_cast<std::uint64_t>(text[pos] - '0');
    // The check runs before multiplying, so the value cannot wrap. Example: 18446744073709551615
    // still parses, but one more digit fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return fail(fmt::format("value of {} version number exceeds the largest supported number", what));
    }
    value = value * 10 + digit;
    ++pos;
  }
  // The leading-zero check runs after all digits are read, so "0" passes, "01" fails, and pos
  // still moves past the whole number.
  if (pos - start > 1 && text[start] == '0')
    return fail(fmt::format("invalid leading zero in {} version number", what));
  return value;
}

// Splits a dot-separated identifier list; `what` is "pre-release" or "build metadata".
Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view what, bool numeric_rules) {
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('.', start);
    std::string_view id = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Both "1.0.0-" and "1.0.0-a..b" fail here because they contain an empty segment.
    if (id.empty()) return fail(fmt::format("empty identifier segment in {} identifier", what));
    for (char c : id) {
      if (!is_identifier_char(c)) {
        return fail(fmt::format("unexpected character {} in {} identifier", describe_char(c), what));
      }
    }
    // numeric_rules is true only for pre-release, so build metadata may contain "001".
    if (numeric_rules && is_numeric(id) && id.size() > 1 && id[0] == '0') {
      return fail(fmt::format("invalid leading zero in {} identifier", what));
    }
    identifiers.emplace_back(id);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return identifiers;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool a_numeric = is_numeric(a);
  bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // Compare by value without converting: strip leading zeros (possible in build metadata),
    // then a longer digit string is the larger number.
    std::string_view a_digits = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    std::string_view b_digits = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    // Example: "0010" against "9" leaves "10" against "9". The longer digit string is larger, so
    // "0010" ranks higher.
    if (auto c = a_digits.size() <=> b_digits.size(); c != 0) return c;
    if (auto c = a_digits <=> b_digits; c != 0) return c;
    // Equal values written with a different number of leading zeros: the longer text ranks
    // higher, so that only identical texts compare equal.
    return a.size() <=> b.size();
  }
  // A numeric identifier always ranks below an alphanumeric one.
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  // Alphanumeric identifiers compare byte by byte in ASCII order.
  return a <=> b;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t shared = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer list wins. Example: "alpha" < "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

Result<Version> Version::parse(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semantic version");
  Version version;
  std::size_t pos = 0;
  const std::string_view names[] = {"major", "minor", "patch"};
  // parts points into version, so the loop writes major, minor and patch through the same index
  // that picks their names.
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      // The '.' check runs only before the minor and patch numbers, so "1" fails with an end of
      // input while parsing minor.
      if (pos >= text.size()) {
        return fail(fmt::format("unexpected end of input while parsing {} version number", names[i]));
      }
      if (text[pos] != '.') {
        return fail(
            fmt::format("unexpected character {} after {} version number", describe_char(text[pos]), names[i - 1]));
      }
      ++pos;
    }
    auto number = MORAVEL_TRY(parse_number(text, pos, names[i]));
    *parts[i] = number;
  }
  if (pos < text.size() && text[pos] == '-') {
    // The pre-release list ends at the first '+', or at the end of the text when there is none.
    std::size_t end = text.find('+', pos + 1);
    auto pre =
        parse_identifiers(text.substr(pos + 1, end == std::string_view::npos ? std::string_view::npos : end - pos - 1),
                          "pre-release", true);
    if (!pre) return Unexpected<Error>(pre.error());
    version.pre_release = std::move(*pre);
    pos = end == std::string_view::npos ? text.size() : end;
  }
  // Build metadata takes the rest of the text, so any '-' inside it is part of an identifier.
  if (pos < text.size() && text[pos] == '+') {
    auto build = MORAVEL_TRY(parse_identifiers(text.substr(pos + 1), "build metadata", false));
    version.build = std::move(build);
    pos = text.size();
  }
  // Reached only when the patch number is followed by something other than '-' or '+'. Example:
  // "1.2.3 " fails on the space.
  if (pos < text.size()) {
    return fail(fmt::format("unexpected character {} after patch version number", describe_char(text[pos])));
  }
  return version;
}

std::string Version::to_string() const {
  std::string text = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre_release.empty()) text += fmt::format("-{}", fmt::join(pre_release, "."));
  if (!build.empty()) text += fmt::format("+{}", fmt::join(build, "."));
  return text;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    // Example: 1.0.0 > 1.0.0-rc.1, whatever the pre-release contains.
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_lists(a.pre_release, b.pre_release); c != 0) return c;
  // Build metadata also takes part in ordering, so 1.0.0 < 1.0.0+a.
  return compare_lists(a.build, b.build);
}

}  // namespace moravel::updater
