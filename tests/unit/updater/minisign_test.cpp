// Verification against signatures and keys made by the real minisign tool.
#include <gtest/gtest.h>

#include <random>

#include "test_support.hpp"
#include "updater/base64.hpp"
#include "updater/minisign.hpp"

namespace moravel::updater {
namespace {

namespace fs = std::filesystem;

// The seeded mt19937 makes the bytes the same on every run; each output is masked to its low byte.
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xff);
  return bytes;
}

// Splits on '\n'. A final newline ends the last line without adding an empty one, so "a\nb\n" and
// "a\nb" both give {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Ends every line with '\n', the last one included, so join_lines(lines_of(t)) restores t whenever
// t ends with a newline.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Two key pairs live in separate folders, so signatures from the second pair test key mismatch.
// The package is signed from a file in the tree and verified from memory.
class MinisignInterop : public ::testing::Test {
 protected:
  // The directories must exist before a MinisignKeys is built in them. That is why the keys are
  // optionals emplaced here, not members built before SetUp runs.
  void SetUp() override {
    fs::create_directories(tree_ / "a");
    fs::create_directories(tree_ / "b");
    keys_.emplace(tree_ / "a");
    other_keys_.emplace(tree_ / "b");
    // 300 KiB plus 7 bytes of seeded data, written to the file that the key pairs sign.
    package_ = random_bytes(300 * 1024 + 7, 1);
    test::write_file(tree_ / "package", package_);
  }

  // verify_package_signature takes the whole .sig text as Base64 and the public key in its
  // configured Base64 form, so the raw signature text is encoded here; the package bytes are
  // passed directly.
  Result<void> verify(const std::string& signature_text, const std::string& package) const {
    return verify_package_signature(reinterpret_cast<const std::uint8_t*>(package.data()), package.size(),
                                    base64_encode(signature_text), keys_->public_key_base64());
  }
  Result<void> verify(const std::string& signature_text) const { return verify(signature_text, package_); }

  test::TempTree tree_;
  std::optional<test::MinisignKeys> keys_;
  std::optional<test::MinisignKeys> other_keys_;
  std::string package_;
};

TEST_F(MinisignInterop, PrehashedAndLegacySignaturesVerify) {
  // The second argument, true, asks for the legacy form; the parsed prehashed flag tells the two
  // forms apart.
  std::string prehashed = keys_->sign(tree_ / "package");
  std::string legacy = keys_->sign(tree_ / "package", true);
  auto prehashed_parsed = parse_minisign_signature(prehashed);
  auto legacy_parsed = parse_minisign_signature(legacy);
  ASSERT_TRUE(prehashed_parsed && legacy_parsed);
  EXPECT_TRUE(prehashed_parsed->prehashed);
  EXPECT_FALSE(legacy_parsed->prehashed);
  // The signing helper's default trusted comment.
  EXPECT_EQ(prehashed_parsed->trusted_comment, "timestamp:1 file:package");

  auto ok_prehashed = verify(prehashed);
  EXPECT_TRUE(ok_prehashed) << ok_prehashed.error().message;
  auto ok_legacy = verify(legacy);
  EXPECT_TRUE(ok_legacy) << ok_legacy.error().message;
}

// A zero-length package must verify in both forms.
TEST_F(MinisignInterop, EmptyPackageVerifies) {
  test::write_file(tree_ / "empty", "");
  EXPECT_TRUE(verify(keys_->sign(tree_ / "empty"), ""));
  EXPECT_TRUE(verify(keys_->sign(tree_ / "empty", true), ""));
}

TEST_F(MinisignInterop, TamperedPackageFails) {
  for (bool legacy : {false, true}) {
    std::string tampered = package_;
    // Flips the low bit of the middle byte; dropping the first byte below changes the length as
    // well. Both must give the same generic failure message.
    tampered[tampered.size() / 2] ^= 0x01;
    auto result = verify(keys_->sign(tree_ / "package", legacy), tampered);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The signature verification failed");
    auto truncated = verify(keys_->sign(tree_ / "package", legacy), package_.substr(1));
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error().message, "The signature verification failed");
  }
}

TEST_F(MinisignInterop, TamperedTrustedCommentFails) {
  // A signature file has four lines: untrusted comment, signature, trusted comment and global
  // signature. Index 2 is the trusted comment, which the global signature covers, so changing its
  // timestamp must fail.
  auto lines = lines_of(keys_->sign(tree_ / "package", false, "timestamp:1 file:package"));
  ASSERT_EQ(lines.size(), 4u);
  lines[2] = "trusted comment: timestamp:2 file:package";
  auto result = verify(join_lines(lines));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The signature verification failed");
}

// A different key id is reported with its own message, distinct from a failed signature check.
TEST_F(MinisignInterop, AnotherKeyIsNamedAsSuch) {
  auto result = verify(other_keys_->sign(tree_ / "package"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The signature was created with a different key than the one provided");
}

TEST_F(MinisignInterop, SameKeyIdButAnotherKeyFailsVerification) {
  // Our key id with the other pair's key: the ids match, the signature does not.
  auto ours = lines_of(keys_->public_key_text());
  auto theirs = lines_of(other_keys_->public_key_text());
  auto our_bytes = base64_decode(ours[1]);
  auto their_bytes = base64_decode(theirs[1]);
  ASSERT_TRUE(our_bytes && their_bytes);
  // The decoded key is two algorithm bytes, eight key-id bytes and then the key itself; copying
  // from offset 10 replaces only the key and keeps our id.
  std::copy(their_bytes->begin() + 10, their_bytes->end(), our_bytes->begin() + 10);
  ours[1] = base64_encode(our_bytes->data(), our_bytes->size());
  // Because the ids match, verification gets as far as the signature check and fails there.
  std::string signature = keys_->sign(tree_ / "package");
  auto result = verify_package_signature(reinterpret_cast<const std::uint8_t*>(package_.data()), package_.size(),
                                         base64_encode(signature), base64_encode(join_lines(ours)));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "The signature verification failed");
}

TEST_F(MinisignInterop, MalformedSignatureFiles) {
  auto lines = lines_of(keys_->sign(tree_ / "package"));
  ASSERT_EQ(lines.size(), 4u);
  // inner is the decoded signature line; its first two bytes name the algorithm, and
  // with_algorithm overwrites them.
  auto inner = base64_decode(lines[1]);
  ASSERT_TRUE(inner);
  auto with_algorithm = [&](char a, char b) {
    auto bytes = *inner;
    bytes[0] = static_cast<std::uint8_t>(a);
    bytes[1] = static_cast<std::uint8_t>(b);
    auto changed = lines;
    changed[1] = base64_encode(bytes.data(), bytes.size());
    return join_lines(changed);
  };
  auto replace_line = [&](std::size_t index, const std::string& text) {
    auto changed = lines;
    changed[index] = text;
    return join_lines(changed);
  };
  struct Case {
    const char* name;
    std::string signature;
    const char* message;
  };
  // The signature line holds 74 bytes, 100 Base64 characters, so 96 characters decode too short.
  // The global signature holds 64 bytes, 88 characters, so 84 are too short. The "trusted comment:
  // " prefix must match exactly, case included.
  const Case cases[] = {
      {"third line without its prefix", replace_line(2, "trusted: timestamp:1"), "Invalid encoding in minisign data"},
      {"third line in another case", replace_line(2, "Trusted comment: timestamp:1"),
       "Invalid encoding in minisign data"},
      {"second line too short", replace_line(1, lines[1].substr(0, 96)), "Invalid encoding in minisign data"},
      {"second line not Base64", replace_line(1, "!" + lines[1].substr(1)), "Invalid encoding in minisign data"},
      {"fourth line too short", replace_line(3, lines[3].substr(0, 84)), "Invalid encoding in minisign data"},
      {"only two lines", lines[0] + "\n" + lines[1] + "\n", "Invalid encoding in minisign data"},
      {"unknown algorithm", with_algorithm('E', 'x'),
       "This signature algorithm is not supported by this implementation"},
      {"lower-case algorithm", with_algorithm('e', 'd'),
       "This signature algorithm is not supported by this implementation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = verify(c.signature);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.message);
  }
  // "ED" is what the default signer wrote, so this restores the original line. It shows that the
  // failures above come from the changed bytes alone.
  EXPECT_TRUE(verify(with_algorithm('E', 'D')));
}

// Errors from decoding the outer Base64 layer, before the minisign text is read.
TEST_F(MinisignInterop, OuterLayerErrors) {
  std::string signature = base64_encode(keys_->sign(tree_ / "package"));
  auto check = [&](const std::string& signature_base64) {
    return verify_package_signature(reinterpret_cast<const std::uint8_t*>(package_.data()), package_.size(),
                                    signature_base64, keys_->public_key_base64());
  };
  // Symbol 37 is the '%' at index 12, the first character outside the Base64 alphabet.
  auto not_base64 = check("dW50cnVzdGVk%GNvbW1lbnQ=");
  ASSERT_FALSE(not_base64);
  EXPECT_EQ(not_base64.error().message, "Invalid symbol 37, offset 12.");
  // A trailing newline is not tolerated: the error points at it, one past the last Base64
  // character.
  auto with_newline = check(signature + "\n");
  ASSERT_FALSE(with_newline);
  EXPECT_EQ(with_newline.error().message, "Invalid symbol 10, offset " + std::to_string(signature.size()) + ".");
  // Padding put where a data character belongs must be refused; the message is not pinned.
  auto bad_padding = check(signature.substr(0, signature.size() - 1) + "==");
  ASSERT_FALSE(bad_padding);

  // This decodes as Base64, but the byte 0xE9 is not UTF-8 text, so the error quotes the Base64 as
  // given.
  std::string latin1 = base64_encode(std::string_view("caf\xe9\n"));
  auto not_text = check(latin1);
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error().message,
            "The text `" + latin1 +
                "` could not be decoded. It must be valid Base64 and must be the contents of the package's \".sig\" "
                "file given as a string.");
}

TEST_F(MinisignInterop, PublicKeyErrors) {
  std::string signature = base64_encode(keys_->sign(tree_ / "package"));
  auto check = [&](const std::string& key_base64) {
    return verify_package_signature(reinterpret_cast<const std::uint8_t*>(package_.data()), package_.size(), signature,
                                    key_base64);
  };
  auto key_lines = lines_of(keys_->public_key_text());
  ASSERT_EQ(key_lines.size(), 2u);
  // The key line alone, without its comment line, is refused, and so is a key line with its first
  // four characters cut off.
  EXPECT_EQ(check(base64_encode(key_lines[1])).error().message, "Invalid encoding in minisign data");
  EXPECT_EQ(check(base64_encode(key_lines[0] + "\n" + key_lines[1].substr(4) + "\n")).error().message,
            "Invalid encoding in minisign data");
  // The space at index 3 is symbol 32.
  EXPECT_EQ(check("not base64!").error().message, "Invalid symbol 32, offset 3.");
  EXPECT_EQ(check(keys_->public_key_base64() + "\n").error().message,
            "Invalid symbol 10, offset " + std::to_string(keys_->public_key_base64().size()) + ".");

  // Byte 1 of the decoded key is the second algorithm byte. 'X' there makes the algorithm
  // unsupported, while 'D' gives the prehashed name, which a key also accepts.
  auto bytes = base64_decode(key_lines[1]);
  ASSERT_TRUE(bytes);
  (*bytes)[1] = 'X';
  EXPECT_EQ(
      check(base64_encode(key_lines[0] + "\n" + base64_encode(bytes->data(), bytes->size()) + "\n")).error().message,
      "This signature algorithm is not supported by this implementation");
  (*bytes)[1] = 'D';  // "ED" is accepted for a key too
  EXPECT_TRUE(check(base64_encode(key_lines[0] + "\n" + base64_encode(bytes->data(), bytes->size()) + "\n")));
}

TEST_F(MinisignInterop, TheConfiguredKeyFormIsTheWholeKeyFile) {
  // The whole key file, comment line included, as one line of Base64, like the key the build carries. The
  // tool writes the key id in the comment without leading zeros, so the length varies from key to key.
  const std::string configured = keys_->public_key_base64();
  // The configured key must be one token with no whitespace anywhere.
  EXPECT_EQ(configured.find_first_of(" \t\r\n"), std::string::npos);
  auto decoded = base64_decode(configured);
  ASSERT_TRUE(decoded);
  // Decoding yields the key file exactly as the tool wrote it.
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), keys_->public_key_text());
  auto key = decode_minisign_public_key(configured);
  ASSERT_TRUE(key) << key.error().message;

  std::string bundled_text = test::read_file(MORAVEL_TEST_BUNDLED_PUBKEY);
  // Trailing whitespace, such as the file's final newline, is removed before decoding. An
  // all-whitespace file becomes empty, since npos + 1 wraps to 0.
  bundled_text.erase(bundled_text.find_last_not_of(" \t\r\n") + 1);
  auto bundled = decode_minisign_public_key(bundled_text);
  EXPECT_TRUE(bundled) << bundled.error().message;
}

}  // namespace
}  // namespace moravel::updater
