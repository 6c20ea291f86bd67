/*
 * Decides whether this process is the first shell. It opens a private session connection, serves
 * the ExecuteCallback object, then asks for the bus name without queueing. Owning the name keeps
 * the Owner in a FirstInstance guard until release; an existing owner makes this process drop its
 * own Owner and hand the launch over; any other failure returns an Unguarded guard that holds
 * nothing.
 */
#include "single_instance/guard.hpp"

#include "hand_over.hpp"
#include "platform/dbus/bus_names.hpp"
#include "served_object.hpp"
#include "single_instance/activation_token.hpp"
#include "single_instance/names.hpp"

namespace moravel::single_instance {

namespace dbus = platform::dbus;

// Everything on a private connection of the guard's own, so that no other part of the shell
// shares (or closes) it.
struct Guard::Owner {
  dbus::Connection connection;
  dbus::ExportedObject served;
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

  auto connection = dbus::Connection::open_private_session();
  // Each early return drops the partly built Owner along with it.
  if (!connection) return unguarded();
  owner->connection = std::move(connection).value();
  auto served = serve(owner->connection, path, std::move(on_second_launch));
  if (!served) return unguarded();
  owner->served = std::move(served).value();

  auto reply = dbus::request_name(owner->connection, owner->bus_name, dbus::name_flag_do_not_queue);
  if (reply && *reply == dbus::name_reply_primary_owner) {
    return std::shared_ptr<Guard>(new Guard(Claim::FirstInstance, std::move(owner)));
  }
  if (reply && *reply == dbus::name_reply_exists) {
    // Our own object must not outlive the decision: the owner is someone else.
    const std::string bus_name = owner->bus_name;
    // The name is copied first because resetting owner frees the string it is stored in.
    owner.reset();
    hand_over(bus_name, path, argv_with_activation_token(argv, launch_activation_token()), current_dir_text());
    return std::shared_ptr<Guard>(new Guard(Claim::HandedOver, nullptr));
  }
  return unguarded();
}

void Guard::release() noexcept {
  if (!owner_) return;
  // Undoes claim in reverse order: object, then name, then connection; owner_ is cleared last, so
  // a second call stops at the first line.
  owner_->served.reset();
  dbus::release_name(owner_->connection, owner_->bus_name);
  owner_->connection.close();
  owner_.reset();
}

}  // namespace moravel::single_instance
