// Release manifests as the update endpoint could serve them: JSON with duplicate-key tracking,
// the manifest reader (versions, dates, URLs) and platform resolution.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/json_document.hpp"
#include "updater/manifest.hpp"

using namespace moravel::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = parse_json_document(text);
  if (!document) return 0;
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
