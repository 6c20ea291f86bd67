/*
 * Parses an updater response (JSON) into an UpdateManifest, formats a manifest back as JSON for
 * logs, and picks the platform entry that fits the running system. read_update_manifest first
 * refuses repeated top-level fields using the duplicate keys that JsonDocument recorded. It then
 * walks the root keys in order and hands each known one to a reader returning a Result, so the
 * first bad field stops parsing. Two forms are accepted: a "platforms" map of per-target url and
 * signature entries, or a top-level url and signature. platform_candidates orders the keys to try,
 * and resolve_platform looks them up in the map or falls back to the top-level pair.
 */
#include "updater/manifest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "updater/json_values.hpp"
#include "updater/rfc3339.hpp"
#include "updater/url.hpp"

namespace moravel::updater {
namespace {

using Json = nlohmann::ordered_json;

// The top-level fields whose repetition is refused; other keys may repeat or be unknown without
// error, since the main loop skips them.
constexpr std::array<std::string_view, 7> listed_fields = {"version",   "name", "notes",    "pub_date",
                                                           "platforms", "url",  "signature"};

// "name" is an alias of "version", so a duplicate error for either one reports "version".
std::string_view primary_name(std::string_view field) { return field == "name" ? "version" : field; }

// A listed field given twice, or "version" together with "name".
Result<void> check_duplicates(const JsonDocument& document) {
  // Duplicates are recorded per object, so only those whose object matches the root's identity
  // count here; repeats inside platform entries are checked by read_platform_entry.
  const void* root_object = JsonDocument::identity(document.value);
  for (const auto& duplicate : document.duplicate_keys) {
    if (duplicate.object == root_object &&
        std::find(listed_fields.begin(), listed_fields.end(), duplicate.key) != listed_fields.end()) {
      return duplicate_field(primary_name(duplicate.key));
    }
  }
  const Json& root = document.value;
  // The alias counts as a repeat: {"version":"1.0.0","name":"1.0.0"} fails as a duplicate
  // "version" even though each key appears only once.
  if (root.contains("version") && root.contains("name")) return duplicate_field("version");
  return {};
}

// null counts as absent for every optional field.
Result<std::optional<std::string>> optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  // Any other non-string value, such as a number, is a type error rather than absent.
  if (!value.is_string()) return invalid_type(value, "a string");
  return std::optional<std::string>(value.get<std::string>());
}

Result<Version> read_version(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a semantic version string");
  std::string_view text = value.get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  return Version::parse(text);
}

Result<std::optional<std::string>> read_pub_date(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) {
    return fail(fmt::format("invalid value for `pub_date`: invalid type: {}, expected an RFC 3339 date-time",
                            describe_json_value(value)));
  }
  const auto& text = value.get_ref<const std::string&>();
  // The date is only validated; the text as given is kept, not the parsed time.
  if (auto parsed = parse_rfc3339(text); !parsed) {
    return fail(fmt::format("invalid value for `pub_date`: {}", parsed.error().message));
  }
  return std::optional<std::string>(text);
}

Result<std::optional<std::string>> read_optional_url(const Json& value) {
  auto text = optional_string(value);
  // Passes a failure or an absent value through unchanged; only a present string is parsed as a
  // URL.
  if (!text || !*text) return text;
  // The string returned by parse_url replaces the raw text.
  auto url = MORAVEL_TRY(parse_url(**text));
  return std::optional<std::string>(std::move(url));
}

Result<PlatformEntry> read_platform_entry(const JsonDocument& document, const Json& value) {
  if (!value.is_object()) return invalid_type(value, "struct PlatformEntry");
  // Checked against this entry's own object, so a repeated "url" or "signature" fails before any
  // value is read.
  for (std::string_view field : {"url", "signature"}) {
    if (document.has_duplicate(value, field)) return duplicate_field(field);
  }
  std::optional<std::string> url;
  std::optional<std::string> signature;
  // Other keys in an entry are ignored, and the required fields are checked after the loop, so
  // their order in the object does not matter.
  for (const auto& [key, field] : value.items()) {
    if (key == "url") {
      // Unlike the top-level url, null here is a type error, not an absent value.
      if (!field.is_string()) return invalid_type(field, "a URL string");
      auto parsed = MORAVEL_TRY(parse_url(field.get_ref<const std::string&>()));
      url = std::move(parsed);
    } else if (key == "signature") {
      if (!field.is_string()) return invalid_type(field, "a string");
      signature = field.get<std::string>();
    }
  }
  // url is checked first, so an entry missing both fields reports "url".
  if (!url) return missing_field("url");
  if (!signature) return missing_field("signature");
  return PlatformEntry{std::move(*url), std::move(*signature)};
}

using Platforms = std::vector<std::pair<std::string, PlatformEntry>>;

Result<std::optional<Platforms>> read_platforms(const JsonDocument& document, const Json& value) {
  if (value.is_null()) return std::optional<Platforms>{};
  if (!value.is_object()) return invalid_type(value, "a map");
  Platforms platforms;
  // Entries are stored in the object's order, and any entry that fails to parse fails the whole
  // map.
  for (const auto& [key, entry_value] : value.items()) {
    auto entry = MORAVEL_TRY(read_platform_entry(document, entry_value));
    platforms.emplace_back(key, std::move(entry));
  }
  return std::optional<Platforms>(std::move(platforms));
}

}  // namespace

Result<UpdateManifest> read_update_manifest(const JsonDocument& document) {
  const Json& root = document.value;
  if (!root.is_object()) return invalid_type(root, "struct UpdateManifest");
  // Duplicates are checked before any field is read, so a duplicate error wins over a type error
  // in the same document.
  MORAVEL_TRY(check_duplicates(document));

  UpdateManifest manifest;
  bool has_version = false;
  // This is decided before the loop because "platforms" may come after "url" or "signature"; with
  // {"url":..., "platforms":{...}} the url is skipped, not parsed. A null "platforms" counts as
  // absent and selects the top-level form.
  bool platform_form = root.contains("platforms") && !root["platforms"].is_null();
  for (const auto& [key, value] : root.items()) {
    if (key == "version" || key == "name") {
      manifest.version = MORAVEL_TRY(read_version(value));
      has_version = true;
    } else if (key == "notes") {
      manifest.notes = MORAVEL_TRY(optional_string(value));
    } else if (key == "pub_date") {
      manifest.pub_date = MORAVEL_TRY(read_pub_date(value));
    } else if (key == "platforms") {
      manifest.platforms = MORAVEL_TRY(read_platforms(document, value));
    } else if (key == "url" && !platform_form) {
      manifest.url = MORAVEL_TRY(read_optional_url(value));
    } else if (key == "signature" && !platform_form) {
      manifest.signature = MORAVEL_TRY(optional_string(value));
    }
  }
  if (!has_version) return missing_field("version");
  // Both must be present and non-null: "url":null fails with the url message, because null reads
  // as an empty optional.
  if (!platform_form) {
    if (!manifest.url) return fail("the `url` field was not set on the updater response");
    if (!manifest.signature) return fail("the `signature` field was not set on the updater response");
  }
  return manifest;
}

// Writes version, notes and pub_date (null when absent), then either the platforms map or the
// top-level url and signature, following whichever form was parsed.
std::string describe_manifest(const UpdateManifest& manifest) {
  Json out = Json::object();
  out["version"] = manifest.version.to_string();
  out["notes"] = manifest.notes ? Json(*manifest.notes) : Json(nullptr);
  out["pub_date"] = manifest.pub_date ? Json(*manifest.pub_date) : Json(nullptr);
  if (manifest.platforms) {
    Json platforms = Json::object();
    for (const auto& [key, entry] : *manifest.platforms) {
      platforms[key] = Json{{"url", entry.url}, {"signature", entry.signature}};
    }
    out["platforms"] = std::move(platforms);
  } else {
    out["url"] = manifest.url.value_or("");
    out["signature"] = manifest.signature.value_or("");
  }
  // A URL's normal form can decode a percent sign into a byte that is not UTF-8 ("%BE" in a
  // host); a description for the log shows it as U+FFFD rather than throwing.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Most specific key first: for os "linux", arch "x86_64" and kind Deb this gives
// "linux-x86_64-deb" then "linux-x86_64"; a kind without an installer name gives only the second.
std::vector<std::string> platform_candidates(std::string_view os, std::string_view arch, PackageKind kind) {
  std::vector<std::string> keys;
  if (auto installer = installer_name(kind)) keys.push_back(fmt::format("{}-{}-{}", os, arch, *installer));
  keys.push_back(fmt::format("{}-{}", os, arch));
  return keys;
}

Result<PlatformEntry> resolve_platform(const UpdateManifest& manifest, const std::vector<std::string>& candidates,
                                       const std::function<void(const std::string&)>& on_candidate) {
  // Without a platforms map, the top-level pair is returned and the candidates are neither
  // searched nor reported.
  if (!manifest.platforms) return PlatformEntry{manifest.url.value_or(""), manifest.signature.value_or("")};
  for (const auto& key : candidates) {
    // Called for each candidate before it is looked up, so the caller sees every key that was
    // tried.
    if (on_candidate) on_candidate(key);
    for (const auto& [present, entry] : *manifest.platforms) {
      if (present == key) return entry;
    }
  }
  std::vector<std::string> quoted;
  // The error lists every candidate, for example `["linux-x86_64-deb", "linux-x86_64"]`.
  for (const auto& key : candidates) quoted.push_back(fmt::format("\"{}\"", key));
  return fail(fmt::format("None of the fallback platforms `[{}]` were found in the response `platforms` object",
                          fmt::join(quoted, ", ")));
}

}  // namespace moravel::updater
