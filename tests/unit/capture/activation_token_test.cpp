// Which activation tokens reach the toolkit: short printable text only.
#include <gtest/gtest.h>

#include <string>

#include "capture/activation_token.hpp"

namespace {

using moravel::activation_token_fault;
using moravel::max_activation_token_size;

// The cases pin both edges of the length rule: a token of exactly max_activation_token_size bytes
// passes and one byte more fails. Each rejection names the first offending byte by index and hex
// value, so "tok\nen" reports byte 3 as 0x0a. An empty token is accepted.
TEST(ActivationToken, OnlyShortPrintableAsciiPasses) {
  struct Case {
    std::string token;
    const char* fault;  // nullptr: accepted; else a part of the reason
  };
  const Case cases[] = {
      {"", nullptr},
      {"0e0a8e52-5b63-4b1b-9a3c-2b7f4ce1f0d2", nullptr},
      {"gnome-shell/Moravel/4242-3-host_TIME123456", nullptr},
      {"moravel-1234-host-program-0_TIME98765 ~!", nullptr},
      {std::string(max_activation_token_size, 'a'), nullptr},
      {std::string(max_activation_token_size + 1, 'a'), "it has 513 bytes, more than 512"},
      {std::string(5000, 'x'), "it has 5000 bytes, more than 512"},
      {"tok\nen", "byte 3 (0x0a) is not printable ASCII"},
      {std::string("tok\0en", 6), "byte 3 (0x00) is not printable ASCII"},
      {"\x7f", "byte 0 (0x7f) is not printable ASCII"},
      {"caf\xc3\xa9", "byte 3 (0xc3) is not printable ASCII"},
      {"\ttab", "byte 0 (0x09) is not printable ASCII"},
  };
  for (const Case& c : cases) {
    // Long tokens such as the 5000-byte case are cut to 60 characters plus "..." so the trace
    // stays readable.
    SCOPED_TRACE(c.token.size() > 60 ? c.token.substr(0, 60) + "..." : c.token);
    const auto fault = activation_token_fault(c.token);
    if (c.fault == nullptr) {
      // GoogleTest evaluates the streamed message only when the expectation fails, which is when
      // fault holds a reason, so the dereference is reached only with a value.
      EXPECT_FALSE(fault) << *fault;
    } else {
      ASSERT_TRUE(fault);
      EXPECT_EQ(*fault, c.fault);
    }
  }
}

}  // namespace
