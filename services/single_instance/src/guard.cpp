#include "single_instance/guard.hpp"

#include "bus.hpp"
#include "hand_over.hpp"
#include "served_object.hpp"
#include "single_instance/activation_token.hpp"
#include "single_instance/names.hpp"

namespace moravel::single_instance {

struct Guard::Owner {
  GObjectPtr<GDBusConnection> connection;
  std::unique_ptr<ServedObject> served;
  std::string bus_name;
};

Guard::Guard(Claim outcome, std::unique_ptr<Owner> owner) : outcome_(outcome), owner_(std::move(owner)) {}

Guard::~Guard() { release(); }

std::shared_ptr<Guard> Guard::claim(std::string_view app_id, const std::vector<std::string>& argv,
                                    OnSecondLaunch on_second_launch) {
  auto unguarded = [] { return std::shared_ptr<Guard>(new Guard(Claim::Unguarded, nullptr)); };
  auto owner = std::make_unique<Owner>();
  owner->bus_name = bus_name_for(app_id);
  const std::string path = object_path_for(owner->bus_name);

  auto connection = open_session_bus();
  if (!connection) return unguarded();
  owner->connection = std::move(connection).value();
  auto served = ServedObject::serve(owner->connection.get(), path, std::move(on_second_launch));
  if (!served) return unguarded();
  owner->served = std::move(served).value();

  auto reply = request_name(owner->connection.get(), owner->bus_name, name_flag_do_not_queue);
  if (reply && *reply == name_reply_primary_owner) {
    return std::shared_ptr<Guard>(new Guard(Claim::FirstInstance, std::move(owner)));
  }
  if (reply && *reply == name_reply_exists) {
    // Our own object must not outlive the decision: the owner is someone else.
    const std::string bus_name = owner->bus_name;
    owner.reset();
    hand_over(bus_name, path, argv_with_activation_token(argv, launch_activation_token()), current_dir_text());
    return std::shared_ptr<Guard>(new Guard(Claim::HandedOver, nullptr));
  }
  return unguarded();
}

void Guard::release() noexcept {
  if (!owner_) return;
  owner_->served.reset();
  release_name(owner_->connection.get(), owner_->bus_name);
  g_dbus_connection_close_sync(owner_->connection.get(), nullptr, nullptr);
  owner_.reset();
}

}  // namespace moravel::single_instance
