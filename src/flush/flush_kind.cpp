/*
 * Recognizes a page's flush acknowledgement: only the exact path with one of two exact queries
 * yields a kind, and anything else yields none.
 */
#include "flush/flush_kind.hpp"

namespace moravel {

std::optional<FlushKind> flush_acknowledgement(const platform::Url& url) {
  if (url.path != "/__shell/flushed" || !url.query) return std::nullopt;
  if (*url.query == "event=quit") return FlushKind::Quit;
  if (*url.query == "event=reload") return FlushKind::Reload;
  return std::nullopt;
}

}  // namespace moravel
