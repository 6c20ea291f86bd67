#pragma once
// Semantic Versioning 2.0.0: parsing, canonical text and ordering.
//
// The order is the one the update check relies on: major, minor and patch as numbers; then the
// pre-release (a version without one ranks above the same version with one; identifiers compare
// one by one, numeric ones by value and below alphanumeric ones, alphanumeric ones by byte
// order, and a longer list wins when all shared identifiers are equal); when all of that is
// equal, the build metadata decides in the same identifier-by-identifier manner, so that two
// versions compare equal only when their canonical texts are equal.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace moravel::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // identifiers between "-" and "+"
  std::vector<std::string> build;        // identifiers after "+"

  // Strict parse of the whole text: no leading "v", no white space, no leading zeros in numeric
  // parts or numeric pre-release identifiers.
  static Result<Version> parse(std::string_view text);

  // major.minor.patch[-pre][+build]
  [[nodiscard]] std::string to_string() const;

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

}  // namespace moravel::updater
