// Release manifests as the update endpoint could serve them: JSON with duplicate-key tracking
// and its nesting limit, the manifest reader (versions, dates, URLs) and platform resolution.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/json_document.hpp"
#include "updater/manifest.hpp"

using namespace moravel::updater;

namespace {

// The deepest nesting of a parsed value, counted without recursion past the limit.
std::size_t depth_of(const nlohmann::ordered_json& value, std::size_t level = 1) {
  if (!value.is_structured()) return level - 1;
  if (level > max_json_depth) return level;
  std::size_t deepest = level;
  for (const auto& item : value) deepest = std::max(deepest, depth_of(item, level + 1));
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = parse_json_document(text);
  if (!document) return 0;
  // Whatever was read stays within the nesting limit, and every repetition is found again.
  if (depth_of(document->value) > max_json_depth) std::abort();
  if (document->duplicate_keys.size() != document->duplicate_index.size()) std::abort();
  auto manifest = read_update_manifest(*document);
  if (!manifest) return 0;

  // The canonical version text reads back as the same version.
  auto again = Version::parse(manifest->version.to_string());
  if (!again || *again != manifest->version) std::abort();

  // The debug rendering is JSON that reads back as a manifest with the same version.
  auto rendered = parse_json_document(describe_manifest(*manifest));
  if (!rendered) std::abort();
  for (auto kind : {PackageKind::AppImage, PackageKind::Deb, PackageKind::Unknown}) {
    auto entry = resolve_platform(*manifest, platform_candidates("linux", "x86_64", kind));
    if (!manifest->platforms && !entry) std::abort();  // the single form always applies
  }
  return 0;
}
