#pragma once
// The few bus-daemon calls the guard makes, each on a private connection of its own so that no
// other part of the shell shares (or closes) it.
#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "platform/gobject_ptr.hpp"
#include "platform/result.hpp"

namespace moravel::single_instance {

// RequestName's flag: fail at once instead of waiting in the queue; never replace an owner, and
// never let ourselves be replaced.
inline constexpr std::uint32_t name_flag_do_not_queue = 4;

inline constexpr std::uint32_t name_reply_primary_owner = 1;
inline constexpr std::uint32_t name_reply_exists = 3;

// A new connection to the session bus, already registered with the daemon (Hello done).
Result<GObjectPtr<GDBusConnection>> open_session_bus();

// org.freedesktop.DBus.RequestName; the daemon's reply code.
Result<std::uint32_t> request_name(GDBusConnection* connection, const std::string& name, std::uint32_t flags);

// org.freedesktop.DBus.ReleaseName; the outcome is of no interest to anyone.
void release_name(GDBusConnection* connection, const std::string& name) noexcept;

}  // namespace moravel::single_instance
