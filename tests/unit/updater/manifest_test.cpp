/*
 * Checks how update manifests are read from JSON text, how the JSON reader records repeated keys
 * and bounds nesting, and how a platform entry is chosen for the running system. Each manifest
 * case goes through the local read helper, which builds a JsonDocument with parse_json_document
 * and only then hands it to read_update_manifest. Parser errors and field errors therefore arrive
 * through the same Result and can be compared by message. Platform tests feed the output of
 * platform_candidates into resolve_platform, which looks entries up in the manifest's platforms
 * list or falls back to the top-level url and signature.
 */
#include <gtest/gtest.h>

#include "updater/json_document.hpp"
#include "updater/manifest.hpp"

namespace moravel::updater {
namespace {

// Reading has two stages: a JSON syntax error stops at the first stage and its message is passed
// on unchanged, so parser messages and manifest messages can be checked the same way.
Result<UpdateManifest> read(const std::string& text) {
  auto document = parse_json_document(text);
  if (!document) return Unexpected<Error>(document.error());
  return read_update_manifest(*document);
}

// The single form carries url and signature at the top level and leaves platforms empty; an
// unknown field such as "extra" is accepted and dropped.
TEST(Manifest, ReadsTheSingleForm) {
  auto manifest = read(R"({"version": "v0.2.0", "notes": "Fixes", "pub_date": "2020-06-22T19:25:57Z",
                           "url": "https://r.example/moravel.AppImage", "signature": "c2ln", "extra": [1, 2]})");
  ASSERT_TRUE(manifest) << manifest.error().message;
  // The leading "v" is removed before the semantic version is parsed, so to_string gives "0.2.0".
  EXPECT_EQ(manifest->version.to_string(), "0.2.0");
  EXPECT_EQ(manifest->notes, "Fixes");
  EXPECT_EQ(manifest->pub_date, "2020-06-22T19:25:57Z");
  EXPECT_FALSE(manifest->platforms);
  EXPECT_EQ(manifest->url, "https://r.example/moravel.AppImage");
  EXPECT_EQ(manifest->signature, "c2ln");
}

// Each case is a manifest head that the loop completes with a url and a signature, so only the
// version spelling differs. "name" is read as another spelling of the version field, and repeated
// lowercase "v" prefixes all go, so "vv1.2.3" yields "1.2.3".
TEST(Manifest, VersionSpellings) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"version": "0.2.0")", "0.2.0"},
      {R"({"version": "v0.2.0")", "0.2.0"},
      {R"({"version": "vv1.2.3")", "1.2.3"},
      {R"({"name": "v0.2.0")", "0.2.0"},
      {R"({"name": "1.0.0-rc.1+b")", "1.0.0-rc.1+b"},
  };
  for (const auto& [head, version] : cases) {
    // Traces the head so that a failing case is named in the output.
    SCOPED_TRACE(head);
    auto manifest = read(std::string(head) + R"(, "url": "https://r.example/p", "signature": "s"})");
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->version.to_string(), version);
  }
}

// When platforms is present, the top-level url is not checked at all, which is why the integer 5
// there does not fail; null notes and pub_date read as absent rather than as errors.
TEST(Manifest, ReadsThePlatformFormAndIgnoresTopLevelUrlAndSignature) {
  auto manifest = read(R"({"version": "0.2.0", "notes": null, "pub_date": null, "url": 5,
      "platforms": {"linux-x86_64": {"url": "https://r.example/a", "signature": "A", "size": 9},
                    "darwin-aarch64": {"url": "https://r.example/b", "signature": "B"}}})");
  ASSERT_TRUE(manifest) << manifest.error().message;
  ASSERT_TRUE(manifest->platforms);
  ASSERT_EQ(manifest->platforms->size(), 2u);
  // Entries keep the order of the document, so linux-x86_64, written first, is index 0.
  EXPECT_EQ((*manifest->platforms)[0].first, "linux-x86_64");
  EXPECT_EQ((*manifest->platforms)[0].second.url, "https://r.example/a");
  EXPECT_EQ((*manifest->platforms)[1].second.signature, "B");
  EXPECT_FALSE(manifest->notes);
  EXPECT_FALSE(manifest->pub_date);
}

// Every case must fail with exactly the given message. A missing field inside a platform entry
// reads "missing field", while a missing or null top-level url or signature reads "was not set on
// the updater response".
TEST(Manifest, ErrorsNameTheField) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;
  };
  // "version" and "name" share one slot, so giving both is a duplicate `version`. A key outside
  // the manifest's fields may repeat freely, which is why the "x" case fails later, on the absent
  // url. Only a lowercase "v" is stripped, so "V1.0.0" reaches the version parser as written.
  const Case cases[] = {
      {"no version", R"({"url": "https://r.example/p", "signature": "s"})", "missing field `version`"},
      {"version twice", R"({"version": "1.0.0", "version": "2.0.0", "url": "https://r.example/p", "signature": "s"})",
       "duplicate field `version`"},
      {"version and name", R"({"version": "1.0.0", "name": "2.0.0", "url": "https://r.example/p", "signature": "s"})",
       "duplicate field `version`"},
      {"notes twice",
       R"({"version": "1.0.0", "notes": "a", "notes": "b", "url": "https://r.example/p", "signature": "s"})",
       "duplicate field `notes`"},
      {"url twice",
       R"({"version": "1.0.0", "url": "https://r.example/p", "url": "https://r.example/q", "signature": "s"})",
       "duplicate field `url`"},
      {"entry url twice",
       R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r.example/p", "url": "https://r.example/q", "signature": "s"}}})",
       "duplicate field `url`"},
      {"unlisted field twice is fine, so this fails on url",
       R"({"version": "1.0.0", "x": 1, "x": 2, "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {"no signature", R"({"version": "1.0.0", "url": "https://r.example/p"})",
       "the `signature` field was not set on the updater response"},
      {"null url", R"({"version": "1.0.0", "url": null, "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {"bad pub_date",
       R"({"version": "1.0.0", "pub_date": "yesterday", "url": "https://r.example/p", "signature": "s"})",
       "invalid value for `pub_date`: expected a digit of the year at offset 0"},
      {"numeric pub_date", R"({"version": "1.0.0", "pub_date": 5, "url": "https://r.example/p", "signature": "s"})",
       "invalid value for `pub_date`: invalid type: integer `5`, expected an RFC 3339 date-time"},
      {"bad version", R"({"version": "1.0", "url": "https://r.example/p", "signature": "s"})",
       "unexpected end of input while parsing patch version number"},
      {"upper-case V is not dropped", R"({"version": "V1.0.0", "url": "https://r.example/p", "signature": "s"})",
       "unexpected character 'V' while parsing major version number"},
      {"numeric version", R"({"version": 1, "url": "https://r.example/p", "signature": "s"})",
       "invalid type: integer `1`, expected a semantic version string"},
      {"notes not a string", R"({"version": "1.0.0", "notes": ["a"], "url": "https://r.example/p", "signature": "s"})",
       "invalid type: sequence, expected a string"},
      {"entry without signature",
       R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r.example/p"}}})",
       "missing field `signature`"},
      {"entry without url", R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"signature": "s"}}})",
       "missing field `url`"},
      {"entry not an object", R"({"version": "1.0.0", "platforms": {"linux-x86_64": "x"}})",
       "invalid type: string \"x\", expected struct PlatformEntry"},
      {"platforms not an object", R"({"version": "1.0.0", "platforms": []})", "invalid type: sequence, expected a map"},
      {"not an object", R"(["1.0.0"])", "invalid type: sequence, expected struct UpdateManifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto manifest = read(c.json);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().message, c.message);
  }
}

TEST(Manifest, DescriptionOfAUrlThatDecodesToABrokenByte) {
  // Found by the manifest fuzzer: a host whose percent-encoding decodes to the byte 0xBE. The URL
  // parser refuses such hosts now, naming the URL...
  auto refused = read(R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r.exampl7%7%Be/D",
                           "signature": "Rw=="}}})");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("https://r.exampl7%7%Be/D"), std::string::npos) << refused.error().message;
  // ...and the description of a manifest still survives bytes that are not UTF-8.
  auto manifest = read(R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://r.example/D",
                           "signature": "Rw=="}}})");
  // The second manifest is read with a valid URL and its entry is then overwritten in memory, past
  // the URL check, so only describe_manifest meets the bad byte.
  ASSERT_TRUE(manifest) << manifest.error().message;
  (*manifest->platforms)[0].second.url = "https://r.exampl7\xBE/D";
  std::string described;
  // describe_manifest must not throw on that byte; finding the platform key shows the entry is
  // still written out, with the byte replaced.
  ASSERT_NO_THROW(described = describe_manifest(*manifest));
  EXPECT_NE(described.find("\"linux-x86_64\":{"), std::string::npos) << described;
  EXPECT_NE(described.find("\xEF\xBF\xBD"), std::string::npos) << described;  // U+FFFD
}

// A bare file name is not an absolute URL and is refused; the error quotes the offending value.
TEST(Manifest, UrlsMustBeAbsolute) {
  auto manifest = read(R"({"version": "1.0.0", "url": "moravel.AppImage", "signature": "s"})");
  ASSERT_FALSE(manifest);
  EXPECT_NE(manifest.error().message.find("moravel.AppImage"), std::string::npos);
}

// Records are kept per object and per key: "c" three times in b yields one record, "d" twice
// inside the array's object is tied to that object and not to the array, and the root's "a" is
// recorded against the root.
TEST(JsonDocument, RecordsRepeatedKeysPerObject) {
  auto document = parse_json_document(R"({"a": 1, "b": {"c": 1, "c": 2, "c": 3}, "l": [{"d": 1, "d": 1}], "a": 2})");
  ASSERT_TRUE(document);
  const auto& root = document->value;
  ASSERT_EQ(document->duplicate_keys.size(), 3u);
  EXPECT_EQ(document->duplicate_keys[0].object, JsonDocument::identity(root["b"]));
  EXPECT_EQ(document->duplicate_keys[0].key, "c");
  EXPECT_EQ(document->duplicate_keys[1].object, JsonDocument::identity(root["l"][0]));
  EXPECT_EQ(document->duplicate_keys[2].object, JsonDocument::identity(root));
  EXPECT_EQ(document->duplicate_keys[2].key, "a");
  EXPECT_TRUE(document->has_duplicate(root["b"], "c"));
  EXPECT_FALSE(document->has_duplicate(root, "c"));
  EXPECT_FALSE(document->has_duplicate(root, "b"));
  EXPECT_FALSE(document->has_duplicate(root["l"], "d"));  // an array, not the object in it
  // The last occurrence supplies the value, so a is 2 and c is 3.
  EXPECT_EQ(root["a"], 2);
  EXPECT_EQ(root["b"]["c"], 3);
  EXPECT_EQ(root.begin().key(), "a");  // the first appearance keeps its place
}

// A manifest is read in time and memory that grow with its length, whatever its shape.
TEST(JsonDocument, NestingIsLimited) {
  // Exactly max_json_depth nested arrays are accepted. The message gives 64 levels, and column 65
  // is the first bracket beyond them.
  std::string at_limit = std::string(max_json_depth, '[') + std::string(max_json_depth, ']');
  EXPECT_TRUE(parse_json_document(at_limit));
  const std::pair<std::string, std::string> cases[] = {
      {std::string(max_json_depth + 1, '['), "parse error at line 1, column 65: nesting deeper than 64 levels"},
      {std::string(1 << 20, '['), "parse error at line 1, column 65: nesting deeper than 64 levels"},
      {"{\"a\\\"[{\":\n" + std::string(63, '[') + "{\"x\": 1}",
       "parse error at line 2, column 64: nesting deeper than 64 levels"},
      {std::string(1 << 19, '[') + std::string(1 << 19, ']'),
       "parse error at line 1, column 65: nesting deeper than 64 levels"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    auto document = parse_json_document(text);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().message, message);
  }
  // Nesting under a manifest field already fails at parse time. The prefix is 30 characters and
  // the root object is level 1, so the 64th bracket, the first past the limit, sits at column 94.
  auto manifest = read("{\"version\": \"1.0.0\", \"notes\": " + std::string(1 << 19, '[') + "}");
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().message, "parse error at line 1, column 94: nesting deeper than 64 levels");
}

TEST(JsonDocument, ManyKeysAndManyRepetitions) {
  // 200 000 distinct keys in one object, then each of them again: a key search per key would
  // be 10^10 comparisons.
  constexpr int count = 200000;
  std::string text = "{";
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < count; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(round) + ",";
  }
  text += "\"platforms\":{}}";
  auto document = parse_json_document(text);
  ASSERT_TRUE(document) << document.error().message;
  const auto& root = document->value;
  // The count is 200 000 keys plus platforms. The second round's values replace the first while k0
  // keeps its first place, so begin() is k0 with value 1.
  EXPECT_EQ(root.size(), count + 1u);
  // Each repeated key is recorded once, giving 200 000 records.
  EXPECT_EQ(document->duplicate_keys.size(), static_cast<std::size_t>(count));
  EXPECT_TRUE(document->has_duplicate(root, "k199999"));
  EXPECT_FALSE(document->has_duplicate(root, "platforms"));
  EXPECT_EQ(root.begin().key(), "k0");
  EXPECT_EQ(root.begin().value(), 1);

  // Many platform entries, each with a repeated field, under a long key.
  std::string platforms = "{\"version\":\"1.0.0\",\"platforms\":{";
  // 20 000 valid entries come before "last", so the duplicate url in the final entry must still be
  // found after a large platforms map; the message matches that of a top-level duplicate.
  for (int i = 0; i < 20000; ++i) {
    platforms += "\"p" + std::to_string(i) + "\":{\"url\":\"https://r.example/a\",\"signature\":\"s\"},";
  }
  platforms += "\"last\":{\"url\":\"https://r.example/a\",\"url\":\"https://r.example/b\",\"signature\":\"s\"}}}";
  auto manifest = read(platforms);
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().message, "duplicate field `url`");
}

TEST(JsonDocument, ParserErrorsKeepTheParsersWords) {
  auto document = parse_json_document("<html><body>Not here</body></html>");
  ASSERT_FALSE(document);
  EXPECT_TRUE(document.error().message.starts_with("parse error at line 1, column 1")) << document.error().message;
}

// A kind with a suffix puts its own key before the plain os-arch key; Unknown gives only the plain
// key.
TEST(PlatformResolution, CandidatesFollowThePackageKind) {
  EXPECT_EQ(platform_candidates("linux", "x86_64", PackageKind::AppImage),
            (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  EXPECT_EQ(platform_candidates("linux", "x86_64", PackageKind::Deb),
            (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(platform_candidates("linux", "x86_64", PackageKind::Unknown), (std::vector<std::string>{"linux-x86_64"}));
}

// resolve_platform takes the first candidate present in platforms, not the first entry in the
// document: linux-x86_64 is written first, yet the appimage entry wins for AppImage. Keys compare
// case-sensitively, so "Linux-x86_64-deb" does not serve Deb, which falls back to linux-x86_64.
TEST(PlatformResolution, FirstPresentCandidateWinsElseTheFallbackMessage) {
  auto manifest = read(R"({"version": "0.2.0", "platforms": {
      "linux-x86_64": {"url": "https://r.example/general", "signature": "G"},
      "linux-x86_64-appimage": {"url": "https://r.example/appimage", "signature": "A"},
      "Linux-x86_64-deb": {"url": "https://r.example/wrong-case", "signature": "D"}}})");
  ASSERT_TRUE(manifest);
  std::vector<std::string> tried;
  auto appimage = resolve_platform(*manifest, platform_candidates("linux", "x86_64", PackageKind::AppImage),
                                   [&tried](const std::string& key) { tried.push_back(key); });
  ASSERT_TRUE(appimage);
  EXPECT_EQ(appimage->url, "https://r.example/appimage");
  // The callback was given only linux-x86_64-appimage, the first candidate, which was present.
  EXPECT_EQ(tried, (std::vector<std::string>{"linux-x86_64-appimage"}));
  auto deb = resolve_platform(*manifest, platform_candidates("linux", "x86_64", PackageKind::Deb));
  ASSERT_TRUE(deb);
  EXPECT_EQ(deb->url, "https://r.example/general");

  auto other = read(
      R"({"version": "0.1.0", "platforms": {"darwin-aarch64": {"url": "https://r.example/m", "signature": "M"}}})");
  ASSERT_TRUE(other);
  // No candidate is present, so the error lists every candidate in order.
  auto missing = resolve_platform(*other, platform_candidates("linux", "x86_64", PackageKind::Rpm));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "None of the fallback platforms `[\"linux-x86_64-rpm\", \"linux-x86_64\"]` were found in the response "
            "`platforms` object");
}

// Without platforms, every candidate list resolves to the top-level url and signature.
TEST(PlatformResolution, SingleFormAppliesToEveryPlatform) {
  auto manifest = read(R"({"version": "0.2.0", "url": "https://r.example/p", "signature": "S"})");
  ASSERT_TRUE(manifest);
  for (auto kind : {PackageKind::AppImage, PackageKind::Deb, PackageKind::Unknown}) {
    auto entry = resolve_platform(*manifest, platform_candidates("linux", "x86_64", kind));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->url, "https://r.example/p");
    EXPECT_EQ(entry->signature, "S");
  }
}

}  // namespace
}  // namespace moravel::updater
