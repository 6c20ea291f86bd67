#include <gtest/gtest.h>

#include "updater/password_prompt.hpp"
#include "updater/utf8.hpp"

// Validation and lossy decoding are tested with the platform helper they come from.

namespace moravel::updater {
namespace {

TEST(Utf8, TrimsUnicodeWhiteSpaceFromBothEnds) {
  EXPECT_EQ(trim_unicode_whitespace("  secret \n"), "secret");
  EXPECT_EQ(trim_unicode_whitespace("\xc2\xa0\xe3\x80\x80pass word\xe2\x80\xa8\t"), "pass word");
  EXPECT_EQ(trim_unicode_whitespace(" \r\n "), "");
  EXPECT_EQ(trim_unicode_whitespace("\xc3\xa9"), "\xc3\xa9");
  EXPECT_EQ(trim_unicode_whitespace("\x0b\xc2\x85x\xc2\x85\x0b"), "x");  // White_Space beyond GLib's isspace
  EXPECT_EQ(trim_unicode_whitespace("\xe2\x80\x8bx"), "\xe2\x80\x8bx");  // a zero-width space is not one
}

TEST(PasswordPrompt, PasswordIsTheTrimmedLossyOutput) {
  SecretBuffer output;
  output.append("  p\xffw \xe2\x82\xac\n");
  EXPECT_EQ(password_from_output(output).view(), "p\xEF\xBF\xBDw \xe2\x82\xac");
  SecretBuffer grown;
  for (int i = 0; i < 5000; ++i) grown.append("x");
  EXPECT_EQ(grown.size(), 5000u);
  EXPECT_EQ(password_from_output(grown).view(), std::string(5000, 'x'));
}

}  // namespace
}  // namespace moravel::updater
