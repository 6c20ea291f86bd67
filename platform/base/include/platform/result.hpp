#pragma once
// Result<T>: a value or an Error, shaped like std::expected so that a later switch to C++23 is
// an alias. g++ 12 only offers <expected> under -std=c++2b.
#include <string>
#include <utility>
#include <variant>

namespace moravel {

struct Error {
  std::string message;
  int code = 0;  // errno or a GError code where one exists; 0 otherwise

  Error() = default;
  explicit Error(std::string text, int error_code = 0) : message(std::move(text)), code(error_code) {}
};

template <class E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  E& error() & { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

inline Unexpected<Error> fail(std::string message, int code = 0) {
  return Unexpected<Error>(Error(std::move(message), code));
}

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit like expected
  Result(Unexpected<Error> error) : state_(std::in_place_index<1>, std::move(error).error()) {}  // NOLINT

  [[nodiscard]] bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Unexpected<Error> error) : error_(std::move(error).error()), ok_(false) {}  // NOLINT

  [[nodiscard]] bool has_value() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return ok_; }
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  Error error_;
  bool ok_ = true;
};

namespace detail {
template <class T>
T take_value(Result<T>&& result) {
  return std::move(result).value();
}
inline void take_value(Result<void>&&) {}
}  // namespace detail

}  // namespace moravel

// MORAVEL_TRY(expr): evaluates a Result; on an error returns it from the enclosing function
// (whose own Result type may differ), otherwise yields the value (nothing for Result<void>):
//   int year = MORAVEL_TRY(reader.number(4));
//   MORAVEL_TRY(file.sync());
// It is the one way to pass an error up. A statement expression (a GCC extension that Clang
// shares) is used because it is the only form that both returns early and yields the value
// in place, so value and void results read the same; __extension__ keeps -Wpedantic quiet.
#define MORAVEL_TRY(...) MORAVEL_TRY_WITH_(MORAVEL_TRY_NAME_(moravel_try_, __COUNTER__), __VA_ARGS__)
#define MORAVEL_TRY_NAME_(prefix, counter) MORAVEL_TRY_PASTE_(prefix, counter)
#define MORAVEL_TRY_PASTE_(prefix, counter) prefix##counter
#define MORAVEL_TRY_WITH_(name, ...)                                                    \
  __extension__({                                                                       \
    auto name = (__VA_ARGS__);                                                          \
    if (!name) return ::moravel::Unexpected<::moravel::Error>(std::move(name).error()); \
    ::moravel::detail::take_value(std::move(name));                                     \
  })
