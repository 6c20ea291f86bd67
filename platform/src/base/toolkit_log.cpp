#include "platform/toolkit_log.hpp"

#include <glib.h>

#include <atomic>
#include <cstring>

namespace moravel::platform {
namespace {

std::atomic<ToolkitLogHandler> routed_to{nullptr};

ToolkitLogLevel level_of(GLogLevelFlags flags) {
  if ((flags & G_LOG_LEVEL_ERROR) != 0) return ToolkitLogLevel::Error;
  if ((flags & G_LOG_LEVEL_CRITICAL) != 0) return ToolkitLogLevel::Critical;
  if ((flags & G_LOG_LEVEL_WARNING) != 0) return ToolkitLogLevel::Warning;
  if ((flags & G_LOG_LEVEL_MESSAGE) != 0) return ToolkitLogLevel::Message;
  if ((flags & G_LOG_LEVEL_INFO) != 0) return ToolkitLogLevel::Info;
  return ToolkitLogLevel::Debug;
}

std::string_view field_text(const GLogField& field) {
  if (field.value == nullptr) return {};
  const auto* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(field.length));
}

// GLib calls its writer with its own recursion guard: a message logged while this runs on the
// same thread goes to GLib's fallback writer instead, so the handler cannot loop. Whatever is
// fatal GLib aborts on after this returns.
GLogWriterOutput write_message(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  if (const ToolkitLogHandler handler = routed_to.load()) {
    ToolkitMessage message;
    message.level = level_of(flags);
    for (gsize i = 0; i < count; ++i) {
      if (std::strcmp(fields[i].key, "MESSAGE") == 0) message.text = field_text(fields[i]);
      if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) message.domain = field_text(fields[i]);
    }
    // GLib's own rule for info and debug messages, so that G_MESSAGES_DEBUG keeps its meaning.
    // The domain as a C string without allocating: a log writer must not fail.
    char domain[256] = {};
    message.domain.copy(domain, sizeof domain - 1);
    message.selected = g_log_writer_default_would_drop(flags, domain[0] == '\0' ? nullptr : domain) == FALSE;
    if (handler(message)) return G_LOG_WRITER_HANDLED;
  }
  return g_log_writer_default(flags, fields, count, nullptr);
}

}  // namespace

void route_toolkit_log(ToolkitLogHandler handler) noexcept {
  routed_to.store(handler);
  // GLib takes a writer once per process, and keeps it: ours stays, and passes everything on to
  // GLib's own when no handler is set.
  static const bool installed = [] {
    g_log_set_writer_func(write_message, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

}  // namespace moravel::platform
