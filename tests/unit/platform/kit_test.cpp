// The handle and error kit: MORAVEL_TRY, Unique, UniqueFd and connect_signal.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/gobject_ptr.hpp"
#include "platform/result.hpp"
#include "platform/signal.hpp"
#include "platform/unique.hpp"

namespace moravel {
namespace {

// A failure carries a message and a code. A plain int converts to a success.
Result<int> number(bool ok, int value) {
  if (!ok) return fail("no number", 7);
  return value;
}

// Empty braces make a successful Result<void>.
Result<void> step(bool ok) {
  if (!ok) return fail("step failed", 3);
  return {};
}

// A different result type from the callees': the error passes up unchanged.
Result<std::string> sum_of(bool first_ok, bool step_ok, bool second_ok, int* steps_run) {
  // MORAVEL_TRY gives the value on success. On failure it returns the callee's error from sum_of
  // itself, and steps_run records how far the function got.
  const int first = MORAVEL_TRY(number(first_ok, 2));
  ++*steps_run;
  MORAVEL_TRY(step(step_ok));
  ++*steps_run;
  // MORAVEL_TRY also works inside an expression: 2 + 40 gives "42".
  return std::to_string(first + MORAVEL_TRY(number(second_ok, 40)));
}

TEST(Try, YieldsValuesAndStopsAtTheFirstError) {
  struct Case {
    bool first, step, second;
    std::string value_or_error;
    int code;
    int steps_run;
  };
  // When the step fails, steps_run is 1, because the first increment already ran. When the last
  // number fails, both increments ran, so steps_run is 2.
  const Case cases[] = {
      {true, true, true, "42", 0, 2},
      {false, true, true, "no number", 7, 0},
      {true, false, true, "step failed", 3, 1},
      {true, true, false, "no number", 7, 2},
  };
  for (const Case& c : cases) {
    int steps_run = 0;
    auto result = sum_of(c.first, c.step, c.second, &steps_run);
    EXPECT_EQ(steps_run, c.steps_run);
    if (c.code == 0) {
      ASSERT_TRUE(result);
      EXPECT_EQ(*result, c.value_or_error);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.value_or_error);
      EXPECT_EQ(result.error().code, c.code);
    }
  }
}

TEST(Try, MovesTheValueOut) {
  auto take = []() -> Result<std::size_t> {
    // unique_ptr cannot be copied, so this compiles only because MORAVEL_TRY moves the value out.
    std::unique_ptr<int> owned = MORAVEL_TRY(Result<std::unique_ptr<int>>(std::make_unique<int>(5)));
    return static_cast<std::size_t>(*owned);
  };
  EXPECT_EQ(*take(), 5U);
}

// The counter is global and shared, so the test resets it before use.
int frees = 0;
void count_free(int* pointer) {
  ++frees;
  delete pointer;
}

// After the move, exactly one free happens at scope exit. release() hands the pointer out without
// calling count_free, and unique_ptr later deletes it, so the count stays 1.
TEST(Unique, FreesOnceWithItsFunction) {
  frees = 0;
  {
    Unique<int, count_free> first(new int(1));
    Unique<int, count_free> second = std::move(first);
    EXPECT_EQ(frees, 0);
  }
  EXPECT_EQ(frees, 1);
  Unique<int, count_free> released(new int(2));
  std::unique_ptr<int> kept(released.release());
  EXPECT_EQ(frees, 1);
}

// F_GETFD returns -1 for a descriptor that is not open.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The moved-from handle is empty, and the released write end stays open after the scope. The test
// closes the write end by hand.
TEST(UniqueFd, ClosesExactlyWhatItOwns) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    UniqueFd read_end(fds[0]);
    UniqueFd moved = std::move(read_end);
    EXPECT_FALSE(read_end.valid());
    EXPECT_EQ(moved.get(), fds[0]);
    UniqueFd write_end(fds[1]);
    const int raw = write_end.release();
    EXPECT_FALSE(write_end);
    EXPECT_EQ(raw, fds[1]);
  }
  EXPECT_FALSE(is_open(fds[0]));
  EXPECT_TRUE(is_open(fds[1]));
  ::close(fds[1]);
}

// close() returns 0 both on success and when nothing is held. On a descriptor that is already
// closed it returns EBADF and still lets go of it.
TEST(UniqueFd, CloseReportsTheErrorAndLeavesNothing) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd good(fds[0]);
  EXPECT_EQ(good.close(), 0);
  EXPECT_FALSE(good.valid());
  EXPECT_FALSE(is_open(fds[0]));
  EXPECT_EQ(good.close(), 0);  // nothing held: nothing to report
  ::close(fds[1]);
  UniqueFd stale(fds[1]);  // already closed behind its back
  EXPECT_EQ(stale.close(), EBADF);
  EXPECT_FALSE(stale.valid());
}

// The lambda's copy of the shared_ptr lives only as long as the connection. After the signal
// fires, seen is the instance. When the last reference to the cancellable is dropped, the lambda
// is destroyed and the weak_ptr expires.
TEST(ConnectSignal, CallsTheTypedHandlerAndFreesItWithTheObject) {
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  GCancellable* seen = nullptr;
  const gulong id = connect_signal<void(GCancellable*)>(cancellable.get(), "cancelled",
                                                        [alive = std::move(alive), &seen](GCancellable* source) {
                                                          ++*alive;
                                                          seen = source;
                                                        });
  EXPECT_NE(id, 0U);
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(seen, cancellable.get());
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(*watch.lock(), 1);
  cancellable.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ConnectSignal, DisconnectingFreesTheHandler) {
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  const gulong id =
      connect_signal<void(GCancellable*)>(cancellable.get(), "cancelled", [alive = std::move(alive)](GCancellable*) {});
  // Disconnecting destroys the lambda at once, without waiting for the object to be freed.
  g_signal_handler_disconnect(cancellable.get(), id);
  EXPECT_TRUE(watch.expired());
}

TEST(ConnectSignal, RefusesASignatureOfTheWrongLength) {
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  bool called = false;
  // The expectation must be set before the call that logs. The "cancelled" signal takes no
  // arguments besides the instance, so the extra gpointer does not fit. The connection is refused
  // with a critical message and id 0, and the handler never runs.
  g_test_expect_message(G_LOG_DOMAIN, G_LOG_LEVEL_CRITICAL, "*takes 0 parameters*");
  const gulong id = connect_signal<void(GCancellable*, gpointer)>(
      cancellable.get(), "cancelled", [&called](GCancellable*, gpointer) { called = true; });
  g_test_assert_expected_messages();
  EXPECT_EQ(id, 0U);
  g_cancellable_cancel(cancellable.get());
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace moravel
