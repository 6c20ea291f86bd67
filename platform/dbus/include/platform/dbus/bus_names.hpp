#pragma once
// Well-known names, through the bus daemon's own methods.
#include <cstdint>
#include <string>

#include "platform/dbus/connection.hpp"

namespace moravel::platform::dbus {

// RequestName's flag: fail at once instead of waiting in the queue; never replace an owner, and
// never let ourselves be replaced.
inline constexpr std::uint32_t name_flag_do_not_queue = 4;

inline constexpr std::uint32_t name_reply_primary_owner = 1;
inline constexpr std::uint32_t name_reply_exists = 3;

// org.freedesktop.DBus.RequestName; the daemon's reply code.
Result<std::uint32_t> request_name(const Connection& bus, const std::string& name, std::uint32_t flags);

// org.freedesktop.DBus.ReleaseName; the outcome is of no interest to anyone.
void release_name(const Connection& bus, const std::string& name) noexcept;

}  // namespace moravel::platform::dbus
