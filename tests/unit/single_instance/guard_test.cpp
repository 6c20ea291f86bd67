// The guard against a private bus daemon: the claim, the hand-over, the served object and the
// release, each seen from a second connection the way another process would see it.
#include "single_instance/guard.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "private_bus.hpp"
#include "single_instance/activation_token.hpp"
#include "single_instance/names.hpp"

namespace si = moravel::single_instance;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using moravel::GCharPtr;

namespace {

// These match what bus_name_for and object_path_for derive from app_id. The tests use them to
// reach the served object directly.
constexpr const char* app_id = "a.b-c";
constexpr const char* bus_name = "a.b-c.SingleInstance";
constexpr const char* object_path = "/a/b_c/SingleInstance";

// What the first instance's callback received for one handed-over launch.
struct Launch {
  std::vector<std::string> argv;
  std::string cwd;
};

// Each test gets a fresh daemon and a second connection, the observer, that looks at the guard the
// way another process would.
class GuardOnPrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<moravel::testing::PrivateBus>();
    ASSERT_TRUE(bus_->running()) << bus_->failure();
    GError* error = nullptr;
    // This resolves DBUS_SESSION_BUS_ADDRESS, which the PrivateBus constructor has just pointed at
    // its own daemon.
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    ASSERT_TRUE(address) << error->message;
    // This is a new connection of its own rather than the shared session one.
    // MESSAGE_BUS_CONNECTION registers it with the daemon, so it can call the bus itself, as
    // owner_of and the RequestName test do.
    observer_ = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(observer_, nullptr) << error->message;
  }

  // The observer is closed first, then the bus is dropped. Dropping it stops the daemon and puts
  // the environment variable back.
  void TearDown() override {
    if (observer_ != nullptr) {
      g_dbus_connection_close_sync(observer_, nullptr, nullptr);
      g_object_unref(observer_);
    }
    bus_.reset();
  }

  // Claims with a callback that records each handed-over launch in launches_. The callback
  // captures this, so the guard must not outlive the fixture.
  std::shared_ptr<si::Guard> claim_first() {
    auto guard = si::Guard::claim(app_id, {"moravel"}, [this](std::vector<std::string> argv, std::string cwd) {
      launches_.push_back({std::move(argv), std::move(cwd)});
    });
    return guard;
  }

  // A later launch blocks until the first instance answers, and the first instance answers from
  // this thread's main context: run the launch elsewhere and keep this context turning.
  si::Claim claim_again(std::vector<std::string> argv) {
    // The later claim runs on another thread and keeps only its outcome. Its callback does nothing
    // because that claim is expected to hand over, not receive.
    auto later = std::async(std::launch::async, [argv] {
      return si::Guard::claim(app_id, argv, [](std::vector<std::string>, std::string) {})->outcome();
    });
    // The loop polls without blocking, so the deadline can be checked, and the 1 ms sleep keeps it
    // from spinning. After 20 s a failure is recorded, but later.get() still waits for the thread
    // to finish.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (later.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(1ms);
    }
    if (later.wait_for(0s) != std::future_status::ready) ADD_FAILURE() << "the later launch never returned";
    return later.get();
  }

  // Asks the daemon for the name's owner. An error reply, such as the one for a name nobody owns,
  // comes back as nullopt.
  std::optional<std::string> owner_of(const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        observer_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return std::nullopt;
    const gchar* owner = nullptr;
    // "&s" borrows the string from the reply, so it is copied before the reply is unreferenced.
    g_variant_get(reply, "(&s)", &owner);
    std::string result(owner);
    g_variant_unref(reply);
    return result;
  }

  // Calls the served object from the observer connection while this context keeps turning.
  GVariant* call_served(const char* interface, const char* method, GVariant* parameters, GError** error) {
    // Lives on this stack frame. The loop below does not return before the callback has set done,
    // so the pointer handed to the call stays usable until then.
    struct Pending {
      GVariant* reply = nullptr;
      GError* error = nullptr;
      bool done = false;
    } pending;
    // The call is asynchronous because the served object answers from this same main context. A
    // synchronous call would block the very context that has to run the handler.
    g_dbus_connection_call(
        observer_, bus_name, object_path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &p->error);
          p->done = true;
        },
        &pending);
    while (!pending.done) g_main_context_iteration(nullptr, TRUE);
    *error = pending.error;
    return pending.reply;
  }

  std::unique_ptr<moravel::testing::PrivateBus> bus_;
  GDBusConnection* observer_ = nullptr;
  std::vector<Launch> launches_;
};

// The variable is set only around the later launch. The callback then receives the raw argv with
// the token still last, and split_activation_token separates the two.
TEST_F(GuardOnPrivateBus, ALaterLaunchCarriesItsActivationTokenAtTheEndOfArgv) {
  auto first = claim_first();
  ASSERT_EQ(first->outcome(), si::Claim::FirstInstance);
  ASSERT_EQ(setenv("XDG_ACTIVATION_TOKEN", "token-from-the-launcher", 1), 0);
  const si::Claim claim = claim_again({"moravel", "--x"});
  unsetenv("XDG_ACTIVATION_TOKEN");
  EXPECT_EQ(claim, si::Claim::HandedOver);
  ASSERT_EQ(launches_.size(), 1u);
  // Earlier versions see one more argument and ignore it with the rest; ours take it off.
  EXPECT_EQ(launches_[0].argv,
            (std::vector<std::string>{"moravel", "--x", "XDG_ACTIVATION_TOKEN=token-from-the-launcher"}));
  const si::HandedOverLaunch split = si::split_activation_token(launches_[0].argv);
  EXPECT_EQ(split.argv, (std::vector<std::string>{"moravel", "--x"}));
  EXPECT_EQ(split.activation_token, "token-from-the-launcher");
}

TEST_F(GuardOnPrivateBus, TheFirstClaimOwnsTheNameAndALaterOneHandsOver) {
  auto first = claim_first();
  ASSERT_EQ(first->outcome(), si::Claim::FirstInstance);
  EXPECT_TRUE(owner_of(bus_name).has_value());

  // A byte that is not UTF-8 reaches the first instance replaced, as carried shows. The literal is
  // split so that \xff does not take the following b as another hex digit.
  const std::vector<std::string> argv{"/usr/bin/moravel", "--anything", "/tmp/some file.txt",
                                      std::string("bad\xff"
                                                  "byte")};
  EXPECT_EQ(claim_again(argv), si::Claim::HandedOver);
  ASSERT_EQ(launches_.size(), 1u);
  const std::vector<std::string> carried{"/usr/bin/moravel", "--anything", "/tmp/some file.txt",
                                         "bad\xef\xbf\xbd"
                                         "byte"};
  EXPECT_EQ(launches_[0].argv, carried);
  // The callback gets the later launch's working directory, which is this process's own because
  // the launch ran here.
  EXPECT_EQ(launches_[0].cwd, fs::current_path().string());

  // A second later launch is handed to the same first instance as well.
  EXPECT_EQ(claim_again({"moravel"}), si::Claim::HandedOver);
  EXPECT_EQ(launches_.size(), 2u);
}

TEST_F(GuardOnPrivateBus, AfterTheReleaseTheNextLaunchIsAFirstInstance) {
  auto first = claim_first();
  ASSERT_EQ(first->outcome(), si::Claim::FirstInstance);
  // Once released, the name has no owner, so the next claim becomes the first instance again.
  first->release();
  EXPECT_FALSE(owner_of(bus_name).has_value());
  first->release();  // a second release has nothing left to do

  // An empty callback, since this claim is expected to be first and to receive nothing.
  auto next = si::Guard::claim(app_id, {"moravel"}, {});
  EXPECT_EQ(next->outcome(), si::Claim::FirstInstance);
  EXPECT_TRUE(owner_of(bus_name).has_value());
  EXPECT_TRUE(launches_.empty());
}

TEST_F(GuardOnPrivateBus, ANameHeldByAnOwnerWithoutTheObjectStillMeansLeave) {
  // Another owner that serves nothing: the call fails, and the launch leaves all the same.
  GError* error = nullptr;
  // The observer takes the bus name without serving the object. The guard's call to that owner
  // therefore fails, yet the outcome is still HandedOver.
  GVariant* reply = g_dbus_connection_call_sync(
      observer_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);
  EXPECT_EQ(si::Guard::claim(app_id, {"moravel"}, {})->outcome(), si::Claim::HandedOver);
}

TEST_F(GuardOnPrivateBus, ACallWithTheWrongArgumentsIsRefusedWithoutRunningTheCallback) {
  auto first = claim_first();
  ASSERT_EQ(first->outcome(), si::Claim::FirstInstance);
  struct Case {
    const char* name;
    GVariant* (*parameters)();
  };
  // Each parameter set differs from (as s) in order, count, type or by being absent. Every one
  // must be answered with InvalidArgs, and the callback must not run.
  const Case refused[] = {
      {"cwd only", [] { return g_variant_new("(s)", "/"); }},
      {"swapped", [] { return g_variant_new("(sas)", "/", nullptr); }},
      {"no arguments", []() -> GVariant* { return nullptr; }},
      {"an extra argument",
       [] {
         const gchar* argv[] = {"moravel", nullptr};
         return g_variant_new("(^assu)", argv, "/", 1u);
       }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    GError* error = nullptr;
    GVariant* reply = call_served("org.SingleInstance.DBus", "ExecuteCallback", c.parameters(), &error);
    ASSERT_EQ(reply, nullptr);
    ASSERT_NE(error, nullptr);
    // The check is on the remote D-Bus error name carried in the GError, not on a local error
    // code.
    GCharPtr remote(g_dbus_error_get_remote_error(error));
    EXPECT_STREQ(remote.get(), "org.freedesktop.DBus.Error.InvalidArgs") << error->message;
    g_error_free(error);
  }
  EXPECT_TRUE(launches_.empty());

  // The right shape, (as s), is answered with an empty tuple and runs the callback once with the
  // values exactly as sent.
  const gchar* argv[] = {"moravel", "x", nullptr};
  GError* error = nullptr;
  GVariant* reply =
      call_served("org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(^ass)", argv, "/w"), &error);
  ASSERT_NE(reply, nullptr) << error->message;
  EXPECT_STREQ(g_variant_get_type_string(reply), "()");
  g_variant_unref(reply);
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_EQ(launches_[0].argv, (std::vector<std::string>{"moravel", "x"}));
  EXPECT_EQ(launches_[0].cwd, "/w");
}

TEST_F(GuardOnPrivateBus, IntrospectAnswersOurDocumentAndPeerStillWorks) {
  auto first = claim_first();
  ASSERT_EQ(first->outcome(), si::Claim::FirstInstance);
  GError* error = nullptr;
  // Methods that take no arguments get nullptr as their parameters.
  GVariant* reply = call_served("org.freedesktop.DBus.Introspectable", "Introspect", nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  const gchar* xml = nullptr;
  g_variant_get(reply, "(&s)", &xml);
  // Introspect must return the introspection_xml document unchanged.
  EXPECT_EQ(std::string(xml), std::string(si::introspection_xml()));
  g_variant_unref(reply);

  // error is reused across these calls because call_served leaves it null whenever a call
  // succeeds.
  reply = call_served("org.freedesktop.DBus.Peer", "Ping", nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);
  reply =
      call_served("org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", "org.SingleInstance.DBus"), &error);
  ASSERT_NE(reply, nullptr) << error->message;
  EXPECT_STREQ(g_variant_get_type_string(reply), "(a{sv})");
  g_variant_unref(reply);
}

// With no reachable bus the claim reports Unguarded instead of failing, its callback never runs,
// and release can still be called on it.
TEST(GuardWithoutBus, RunsUnguardedWhenNoBusAnswers) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  // One address that names no socket, and one that cannot be parsed at all.
  for (const char* address : {"unix:path=/nonexistent/moravel-bus", "not an address"}) {
    SCOPED_TRACE(address);
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    bool called = false;
    auto guard = si::Guard::claim(app_id, {"moravel"}, [&](std::vector<std::string>, std::string) { called = true; });
    EXPECT_EQ(guard->outcome(), si::Claim::Unguarded);
    guard->release();
    EXPECT_FALSE(called);
  }
  if (restore) {
    setenv("DBUS_SESSION_BUS_ADDRESS", restore->c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

// current_dir_text gives the working directory only when its path is valid UTF-8. A name with a
// latin-1 byte gives an empty string instead.
TEST(CurrentDirText, IsThePathWhenUtf8AndEmptyOtherwise) {
  char pattern[] = "/tmp/moravel-cwd-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const fs::path before = fs::current_path();
  struct Case {
    const char* name;
    std::string dir;
    bool expect_path;
  };
  const Case cases[] = {
      {"ascii", "plain", true},
      {"utf-8", "r\xc3\xa9sum\xc3\xa9", true},
      {"latin-1 byte", "r\xe9sum\xe9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root / c.dir;
    fs::create_directory(dir);
    // The process's working directory is changed, and it is put back in every round, so tests that
    // run later start from the same place.
    fs::current_path(dir);
    EXPECT_EQ(si::current_dir_text(), c.expect_path ? dir.string() : std::string());
    fs::current_path(before);
  }
  fs::remove_all(root);
}

}  // namespace
