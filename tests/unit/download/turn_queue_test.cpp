/*
 * Drives a TurnQueue<int> through scripted arrivals and completions. It checks that only one
 * caller holds the turn at a time, that waiters are served in the order they arrived, and that the
 * waiting line never grows past its bound. Each case builds a fresh queue, so no state carries
 * over between cases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/turn_queue.hpp"

using moravel::platform::Turn;
using moravel::platform::TurnQueue;

namespace {

// One step: either someone arrives (and is told their turn) or the holder is done (and the turn
// goes to whoever is next, if anyone).
struct Step {
  enum { Arrive, Done } what;
  int who;                  // for Arrive
  Turn turn;                // for Arrive: what they are told
  std::optional<int> next;  // for Done: who holds it now
};

Step arrive(int who, Turn turn) { return {Step::Arrive, who, turn, std::nullopt}; }
// who and turn are placeholders here: the loop reads only next for a Done step.
Step done(std::optional<int> next) { return {Step::Done, 0, Turn::Now, next}; }

TEST(TurnQueue, OneHolderAtATimeInOrderOfArrivalWithABoundedLine) {
  const struct {
    const char* name;
    std::size_t max_waiting;
    std::vector<Step> steps;
  } cases[] = {
      {"alone: served at once, and the turn is free again",
       8,
       {arrive(1, Turn::Now), done(std::nullopt), arrive(2, Turn::Now), done(std::nullopt)}},
      {"a second waits until the first is done",
       8,
       {arrive(1, Turn::Now), arrive(2, Turn::Later), done(2), done(std::nullopt)}},
      {"first come, first served",
       8,
       {arrive(1, Turn::Now), arrive(2, Turn::Later), arrive(3, Turn::Later), arrive(4, Turn::Later), done(2),
        arrive(5, Turn::Later), done(3), done(4), done(5), done(std::nullopt)}},
      {"past the line's length arrivals are refused and never served",
       2,
       {arrive(1, Turn::Now), arrive(2, Turn::Later), arrive(3, Turn::Later), arrive(4, Turn::Refused),
        arrive(5, Turn::Refused), done(2), done(3), done(std::nullopt)}},
      {"a place freed in the line can be taken again",
       1,
       {arrive(1, Turn::Now), arrive(2, Turn::Later), arrive(3, Turn::Refused), done(2), arrive(4, Turn::Later),
        done(4), done(std::nullopt), arrive(5, Turn::Now)}},
      {"no line at all: only the holder",
       0,
       {arrive(1, Turn::Now), arrive(2, Turn::Refused), done(std::nullopt), arrive(3, Turn::Now)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // max_waiting counts waiters only, not the holder. With 2, the holder and two waiters fit and
    // the fourth arrival is Refused; with 0, only the holder fits.
    TurnQueue<int> turns(c.max_waiting);
    int index = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      if (step.what == Step::Arrive) {
        EXPECT_EQ(turns.arrive(step.who), step.turn);
        // Every arrival leaves the turn held, refused ones too, because a refusal can only happen
        // while someone holds it.
        EXPECT_TRUE(turns.held());
      } else {
        // next() ends the current holder's turn and returns who holds it now; held() must agree
        // with it and is false only when nobody was waiting.
        EXPECT_EQ(turns.next(), step.next);
        EXPECT_EQ(turns.held(), step.next.has_value());
      }
      EXPECT_LE(turns.waiting(), c.max_waiting);
    }
  }
}

}  // namespace
