#include "platform/http/transfer_watch.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace moravel::platform::http {
namespace {

using namespace std::chrono_literals;
using Verdict = TransferWatch::Verdict;

// One step of a transfer: at `at` (from the start), `bytes` more arrived; then the watch is asked.
struct Step {
  std::chrono::milliseconds at;
  std::size_t bytes;
  Verdict expected;
};

struct Case {
  const char* name;
  std::chrono::milliseconds connected_at;  // negative: never connected
  std::vector<Step> steps;
};

TEST(TransferWatch, GivesUpOnASlowConnectionOrASlowTransferButNotOnALongOne) {
  const TransferLimits limits{3000ms, 5000ms, 1024};
  const Case cases[] = {
      {"connecting within the time-out", -1ms, {{2900ms, 0, Verdict::Going}}},
      {"connecting past the time-out", -1ms, {{2900ms, 0, Verdict::Going}, {3000ms, 0, Verdict::ConnectTimedOut}}},
      // Connected at once, then the server says nothing: slow from the connection on.
      {"silent server", 0ms, {{1000ms, 0, Verdict::Going}, {4900ms, 0, Verdict::Going}, {5000ms, 0, Verdict::TooSlow}}},
      // The connect time-out no longer applies once connected.
      {"connected late, then fast", 2500ms, {{4000ms, 4096, Verdict::Going}, {9000ms, 8192, Verdict::Going}}},
      // A steady 2 KiB a second for a minute: slow, but above the limit.
      {"long steady transfer",
       0ms,
       {{1000ms, 2048, Verdict::Going},
        {2000ms, 2048, Verdict::Going},
        {10000ms, 16384, Verdict::Going},
        {60000ms, 102400, Verdict::Going}}},
      // A trickle that never stops but averages a few bytes a second.
      {"trickle",
       0ms,
       {{1000ms, 10, Verdict::Going},
        {2000ms, 10, Verdict::Going},
        {3000ms, 10, Verdict::Going},
        {4000ms, 10, Verdict::Going},
        {5000ms, 10, Verdict::TooSlow}}},
      // Fast, then stalled: slow counts from when the stall was first seen.
      {"stall after data",
       0ms,
       {{1000ms, 1 << 20, Verdict::Going},
        {2000ms, 0, Verdict::Going},
        {7000ms, 0, Verdict::Going},
        {11000ms, 0, Verdict::Going},
        {12000ms, 0, Verdict::TooSlow}}},
      // A slow patch shorter than the low-speed time is forgiven once data flows again.
      {"recovers",
       0ms,
       {{1000ms, 0, Verdict::Going},
        {4000ms, 0, Verdict::Going},
        {4500ms, 1 << 20, Verdict::Going},
        {9000ms, 1 << 20, Verdict::Going}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = TransferWatch::Clock::time_point{} + 1h;
    TransferWatch watch(limits, start);
    if (c.connected_at >= 0ms) watch.connected(start + c.connected_at);
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.at.count());
      watch.received(step.bytes);
      EXPECT_EQ(watch.check(start + step.at), step.expected);
    }
  }
}

TEST(TransferWatch, TheNextCheckIsDueByTheNearestDeadline) {
  const TransferLimits limits{1500ms, 2500ms, 1024};
  const auto start = TransferWatch::Clock::time_point{} + 1h;
  TransferWatch watch(limits, start);
  EXPECT_EQ(watch.next_check(start), start + 1000ms);
  EXPECT_EQ(watch.next_check(start + 1000ms), start + 1500ms);  // the connect deadline comes first
  watch.connected(start + 1000ms);
  EXPECT_EQ(watch.check(start + 2000ms), Verdict::Going);       // slow since the connection
  EXPECT_EQ(watch.next_check(start + 3000ms), start + 3500ms);  // connected + low-speed time
  // A new connection (a redirect to another server) brings the connect time-out back.
  watch.connecting(start + 3000ms);
  EXPECT_EQ(watch.check(start + 4400ms), Verdict::Going);
  EXPECT_EQ(watch.check(start + 4500ms), Verdict::ConnectTimedOut);
}

}  // namespace
}  // namespace moravel::platform::http
