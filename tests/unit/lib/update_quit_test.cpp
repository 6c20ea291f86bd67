// A quit during a stalled update check never leaves a worker inside the network stack while
// the process tears down: the checks' transfers are stopped and the workers waited for. Each
// round is a process of its own (tests/unit/lib/update_quit_probe.cpp) that ends through
// exit(); in the sanitizer builds a report there fails the round.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "updater/test_support.hpp"

namespace moravel {
namespace {

// Half the rounds stall in the TLS handshake (a port that never answers it), half after the
// request (a server that has read it and says nothing).
TEST(UpdateQuit, AQuitDuringAStalledCheckStopsItBeforeTheProcessTearsDown) {
  constexpr int rounds = 6;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    updater::test::ReleaseServer releases;  // a fresh request log per round
    // Far longer than the test: only the quit can end these checks in time.
    releases.serve_stall("/desktop/latest.json", 600);
    const auto started = std::chrono::steady_clock::now();
    auto run =
        updater::test::run_command({MORAVEL_TEST_UPDATE_QUIT_PROBE, releases.url("/desktop/latest.json"),
                                    releases.certificate().string(), (releases.root() / "requests.log").string()});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
    // Not a benchmark: the stall is 600 s and the low-speed abort 30 s, so an exit well before
    // either shows that the quit ended the checks.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
  }
}

}  // namespace
}  // namespace moravel
