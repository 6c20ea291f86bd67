#pragma once
// The release manifest served by the update endpoint, and the choice of the entry that applies
// to this copy of the program.
//
// Two forms:
//   platform form: {"version": "0.2.0", "platforms": {"linux-x86_64": {"url": ..., "signature": ...}}}
//   single form:   {"version": "0.2.0", "url": ..., "signature": ...}
// "name" is read as "version"; leading lower-case "v"s are dropped; "notes" and "pub_date" are
// optional. Errors, in the order they are looked for: a listed field given twice ("duplicate
// field `{}`", "version" and "name" together count as twice), then each field in document
// order (wrong types, "invalid value for `pub_date`: {}", URLs, the version parser's message),
// then "missing field `{}`", then the single form's "the `url` field was not set on the
// updater response" and "the `signature` field was not set on the updater response".
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"
#include "updater/json_document.hpp"
#include "updater/package_kind.hpp"
#include "updater/semver.hpp"

namespace moravel::updater {

struct PlatformEntry {
  std::string url;  // absolute URL in normal form
  std::string signature;
};

struct UpdateManifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339 text as served, already checked
  // Platform form: entries in document order (a repeated key keeps its last value).
  std::optional<std::vector<std::pair<std::string, PlatformEntry>>> platforms;
  std::optional<std::string> url;  // single form
  std::optional<std::string> signature;
};

Result<UpdateManifest> read_update_manifest(const JsonDocument& document);

// JSON rendering for the debug log.
std::string describe_manifest(const UpdateManifest& manifest);

// The platform keys tried in the platform form: "linux-x86_64-<installer>" when the kind is
// known, then "linux-x86_64".
std::vector<std::string> platform_candidates(std::string_view os, std::string_view arch, PackageKind kind);

// Chooses the entry for this program. The single form applies everywhere; the platform form
// takes the first candidate key present (exact match), else fails with "None of the fallback
// platforms `["a", "b"]` were found in the response `platforms` object". `on_candidate` hears
// each key before it is looked up.
Result<PlatformEntry> resolve_platform(const UpdateManifest& manifest, const std::vector<std::string>& candidates,
                                       const std::function<void(const std::string&)>& on_candidate = {});

}  // namespace moravel::updater
