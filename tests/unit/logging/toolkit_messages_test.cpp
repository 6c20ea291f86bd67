// Which of GLib's messages the log takes, at which level and under which target.
#include "logging/toolkit_messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capturing_sink.hpp"

using namespace moravel::log;
using moravel::log::testing::CapturingSink;
using moravel::log::testing::Line;
using moravel::platform::ToolkitLogLevel;
using moravel::platform::ToolkitMessage;

namespace {

// Each case gives a GLib level, a domain, whether G_MESSAGES_DEBUG selects the message and the
// log's max level. It maps to the record the log takes, or to nullopt when GLib keeps it. Error
// and Critical become Error, Warning becomes Warn and Message becomes Info.
TEST(ToolkitRecord, LevelTargetAndWhatIsLeftToGlib) {
  struct Case {
    ToolkitLogLevel level;
    const char* domain;
    bool selected;
    Level max_level;
    std::optional<ToolkitRecord> expected;
  };
  // An empty domain is logged under the target "glib".
  const Case cases[] = {
      {ToolkitLogLevel::Error, "GLib", true, Level::Info, ToolkitRecord{Level::Error, "GLib"}},
      {ToolkitLogLevel::Critical, "Gtk", true, Level::Info, ToolkitRecord{Level::Error, "Gtk"}},
      {ToolkitLogLevel::Warning, "GLib-GIO", true, Level::Info, ToolkitRecord{Level::Warn, "GLib-GIO"}},
      {ToolkitLogLevel::Message, "Gtk", true, Level::Info, ToolkitRecord{Level::Info, "Gtk"}},
      {ToolkitLogLevel::Warning, "", true, Level::Info, ToolkitRecord{Level::Warn, "glib"}},
      // Info and debug messages only where G_MESSAGES_DEBUG selects them, as GLib prints them.
      {ToolkitLogLevel::Info, "GLib-Net", true, Level::Info, ToolkitRecord{Level::Info, "GLib-Net"}},
      {ToolkitLogLevel::Info, "GLib-Net", false, Level::Info, std::nullopt},
      {ToolkitLogLevel::Debug, "Gtk", false, Level::Debug, std::nullopt},
      // Debug messages only with debug logging on; otherwise GLib's writer keeps them.
      {ToolkitLogLevel::Debug, "Gtk", true, Level::Info, std::nullopt},
      {ToolkitLogLevel::Debug, "Gtk", true, Level::Debug, ToolkitRecord{Level::Debug, "Gtk"}},
      // No logger yet (or any more): everything stays with GLib.
      {ToolkitLogLevel::Error, "GLib", true, Level::Off, std::nullopt},
      {ToolkitLogLevel::Critical, "Gtk", true, Level::Off, std::nullopt},
  };
  // The level is printed as its integer value in the trace.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << static_cast<int>(c.level) << " domain '" << c.domain
                                      << "' selected " << c.selected << " max " << level_name(c.max_level));
    // The text never affects the decision, so every case uses "text".
    const ToolkitMessage message{c.level, c.domain, "text", c.selected};
    EXPECT_EQ(toolkit_record(message, c.max_level), c.expected);
  }
}

TEST(LogToolkitMessage, WritesTheRecordItTakesAndLeavesTheRestToGlib) {
  CapturingSink sink;
  // install takes a raw sink pointer and a max level; nullptr with Level::Off removes the logger.
  install(&sink, Level::Info);
  const ToolkitMessage critical{ToolkitLogLevel::Critical, "Gtk",
                                "gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed", true};
  const ToolkitMessage debug{ToolkitLogLevel::Debug, "Gtk", "not with the INFO filter", true};
  // true means the log wrote the message; false leaves it to GLib.
  EXPECT_TRUE(log_toolkit_message(critical));
  // Debug is refused here even though it is selected, because the filter is INFO.
  EXPECT_FALSE(log_toolkit_message(debug));
  install(nullptr, Level::Off);
  // With no logger, even a critical is left to GLib.
  EXPECT_FALSE(log_toolkit_message(critical));
  // Only the first critical reached the sink: the debug was filtered and the last call had no
  // logger.
  EXPECT_EQ(sink.lines(),
            (std::vector<Line>{{Level::Error, "Gtk", "gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed"}}));
}

}  // namespace
