#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/url.hpp"

namespace moravel {

enum class FlushKind : std::uint8_t { Quit = 0, Reload = 1 };

constexpr std::string_view display_text(FlushKind kind) { return kind == FlushKind::Quit ? "Quit" : "Reload"; }

// The acknowledgement of a flush: the path "/__shell/flushed" with exactly the query
// "event=quit" or "event=reload", on a URL already found to be in-app.
std::optional<FlushKind> flush_acknowledgement(const platform::Url& url);

}  // namespace moravel
