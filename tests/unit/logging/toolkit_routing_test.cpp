// GLib's messages as the installed writer hands them to the log: routed by domain and level,
// left to GLib's writer when the log does not take them, never looping back into the log, from
// any thread, and still fatal where GLib makes them fatal.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capturing_sink.hpp"
#include "logging/log.hpp"
#include "logging/toolkit_messages.hpp"

using namespace moravel::log;
using moravel::log::testing::CapturingSink;
using moravel::log::testing::Line;

namespace {

class ToolkitRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    g_unsetenv("G_MESSAGES_DEBUG");
    install(&sink_, Level::Info);
    route_toolkit_messages();
  }
  void TearDown() override {
    stop_routing_toolkit_messages();
    install(nullptr, Level::Off);
    g_unsetenv("G_MESSAGES_DEBUG");
  }
  CapturingSink sink_;
};

TEST_F(ToolkitRouting, EachLevelGoesToTheLogUnderItsDomain) {
  g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_widget_show: assertion '%s' failed", "GTK_IS_WIDGET (widget)");
  g_log("GLib-GIO", G_LOG_LEVEL_WARNING, "a warning with\ntwo lines");
  g_log("WebKit", G_LOG_LEVEL_MESSAGE, "a message");
  g_log(nullptr, G_LOG_LEVEL_WARNING, "no domain");
  g_log_structured("GLib-Net", G_LOG_LEVEL_WARNING, "MESSAGE", "structured %d", 7);
  EXPECT_EQ(sink_.lines(), (std::vector<Line>{
                               {Level::Error, "Gtk", "gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed"},
                               {Level::Warn, "GLib-GIO", "a warning with\ntwo lines"},
                               {Level::Info, "WebKit", "a message"},
                               {Level::Warn, "glib", "no domain"},
                               {Level::Warn, "GLib-Net", "structured 7"},
                           }));
}

TEST_F(ToolkitRouting, WhatTheLogDoesNotTakeGoesToGlibsWriterAsBefore) {
  // GLib's writer prints debug, info and plain messages on standard output, the rest on error.
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "unselected debug");  // dropped by GLib, as ever
  g_setenv("G_MESSAGES_DEBUG", "Gtk", TRUE);
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "selected debug");  // the INFO filter leaves it to GLib
  g_log("Gtk", G_LOG_LEVEL_INFO, "selected info");
  g_log("Other", G_LOG_LEVEL_INFO, "unselected info");
  install(nullptr, Level::Off);
  g_log("Gtk", G_LOG_LEVEL_WARNING, "after the logger");
  const std::string printed = ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(sink_.lines(), (std::vector<Line>{{Level::Info, "Gtk", "selected info"}}));
  EXPECT_NE(printed.find("selected debug"), std::string::npos) << printed;
  EXPECT_NE(printed.find("after the logger"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("unselected"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("selected info"), std::string::npos) << printed;
}

// A sink that logs through GLib while it writes. GLib keeps such a message from reaching the
// writer again: a structured one goes to its fallback writer on standard error. (Through the
// older g_log() API the same recursion is fatal by GLib's own rule, which is why nothing on the
// log's writing path calls GLib.)
class ReenteringSink final : public CapturingSink {
 public:
  void write(const Record& record) noexcept override {
    CapturingSink::write(record);
    g_log_structured("Inner", G_LOG_LEVEL_WARNING, "MESSAGE", "logged while logging");
  }
};

TEST_F(ToolkitRouting, AMessageLoggedWhileLoggingGoesToGlibsWriter) {
  ReenteringSink reentering;
  install(&reentering, Level::Info);
  ::testing::internal::CaptureStderr();
  g_log("Gtk", G_LOG_LEVEL_WARNING, "outer");
  g_log_structured("Gtk", G_LOG_LEVEL_WARNING, "MESSAGE", "outer structured");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reentering.lines(),
            (std::vector<Line>{{Level::Warn, "Gtk", "outer"}, {Level::Warn, "Gtk", "outer structured"}}));
  const auto first = printed.find("logged while logging");
  ASSERT_NE(first, std::string::npos) << printed;
  EXPECT_NE(printed.find("logged while logging", first + 1), std::string::npos) << printed;
}

TEST_F(ToolkitRouting, MessagesFromManyThreadsAllArrive) {
  constexpr int threads = 6;
  constexpr int each = 200;
  std::vector<std::thread> loggers;
  for (int t = 0; t < threads; ++t) {
    loggers.emplace_back([t] {
      for (int i = 0; i < each; ++i) g_log("GLib", G_LOG_LEVEL_WARNING, "thread %d message %d", t, i);
    });
  }
  for (auto& thread : loggers) thread.join();
  const auto lines = sink_.lines();
  ASSERT_EQ(lines.size(), std::size_t{threads * each});
  std::set<std::pair<int, int>> seen;
  for (const Line& line : lines) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(line.message.c_str(), "thread %d message %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < threads && i >= 0 && i < each) << line;
    EXPECT_TRUE(seen.emplace(t, i).second) << "twice: " << line;
    EXPECT_EQ(line.target, "GLib");
  }
}

// Prints what reaches the log, so that the dying child's standard error shows it.
class PrintingSink final : public Sink {
 public:
  void write(const Record& record) noexcept override {
    std::fprintf(stderr, "logged %s [%.*s] %.*s\n", level_name(record.level).data(),
                 static_cast<int>(record.target.size()), record.target.data(), static_cast<int>(record.message.size()),
                 record.message.data());
    std::fflush(stderr);
  }
};

TEST_F(ToolkitRouting, FatalCriticalsAreLoggedAndStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        PrintingSink printing;
        install(&printing, Level::Info);
        route_toolkit_messages();
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
        g_log("Gtk", G_LOG_LEVEL_CRITICAL, "fatal by request");
        std::fprintf(stderr, "still running\n");
        std::exit(0);
      },
      "logged ERROR \\[Gtk\\] fatal by request");
  EXPECT_DEATH(
      {
        PrintingSink printing;
        install(&printing, Level::Info);
        route_toolkit_messages();
        g_log("GLib", G_LOG_LEVEL_ERROR, "an error is always fatal");
      },
      "logged ERROR \\[GLib\\] an error is always fatal");
}

}  // namespace
