#include "platform/json_keys.hpp"

namespace moravel {

bool JsonKeyWatch::open(bool object) {
  if (levels_.size() >= max_depth_) return false;
  levels_.push_back(Level{object, {}});
  return true;
}

void JsonKeyWatch::close() noexcept {
  if (!levels_.empty()) levels_.pop_back();
}

JsonKeyRead JsonKeyWatch::key(const std::string& name) {
  // The parser reports keys inside objects only; a stray call counts against no object.
  if (levels_.empty() || !levels_.back().object) return {};
  auto& keys = levels_.back().keys;
  const auto [found, added] = keys.try_emplace(name, keys.size());
  return JsonKeyRead{found->second, !added};
}

}  // namespace moravel
