#pragma once
// Which activation tokens may reach the toolkit. Tokens come from other processes (a later
// launch, the desktop portal), and libwayland ends the whole display connection, and so the
// shell, on a string of about 4 KB in a request. Real tokens are short printable text: a UUID,
// or a startup id made of a name, a host and a time.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace moravel {

inline constexpr std::size_t max_activation_token_size = 512;

// Why `token` must not be handed on, or nothing when it may: at most max_activation_token_size
// bytes of printable ASCII (space to tilde). The empty token is no token and always fine.
std::optional<std::string> activation_token_fault(std::string_view token);

}  // namespace moravel
