#include <gtest/gtest.h>

#include "updater/password_prompt.hpp"
#include "updater/utf8.hpp"

namespace moravel::updater {
namespace {

TEST(Utf8, ValidatesStrictly) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain ascii"));
  EXPECT_TRUE(is_valid_utf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
  for (const char* bad : {"\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "\x80"}) {
    SCOPED_TRACE(testing::PrintToString(bad));
    EXPECT_FALSE(is_valid_utf8(bad));
  }
}

std::string lossy(std::string_view bytes) {
  std::string out(bytes.size() * 3, '\0');
  out.resize(utf8_lossy_copy(bytes, out.data()));
  return out;
}

TEST(Utf8, ReplacesEachMaximalIllFormedSubpartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(lossy("ok"), "ok");
  EXPECT_EQ(lossy("a\xff" "b"), "a" + r + "b");
  EXPECT_EQ(lossy("\xe2\x82"), r);                      // truncated three-byte sequence: one replacement
  EXPECT_EQ(lossy("\xe0\x80" "x"), r + r + "x");        // overlong lead and stray continuation
  EXPECT_EQ(lossy("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}

TEST(Utf8, TrimsUnicodeWhiteSpaceFromBothEnds) {
  EXPECT_EQ(trim_unicode_whitespace("  secret \n"), "secret");
  EXPECT_EQ(trim_unicode_whitespace("\xc2\xa0\xe3\x80\x80pass word\xe2\x80\xa8\t"), "pass word");
  EXPECT_EQ(trim_unicode_whitespace(" \r\n "), "");
  EXPECT_EQ(trim_unicode_whitespace("\xc3\xa9"), "\xc3\xa9");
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
