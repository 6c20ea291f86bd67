#pragma once
// Sole owners for C resources, free of any toolkit so that every layer can use them.
//  - Unique<T, Free>: a std::unique_ptr that releases with a free function, e.g.
//    Unique<GUri, g_uri_unref> or Unique<GVariant, g_variant_unref>.
//  - UniqueFd: a file descriptor closed on destruction. close() reports the error of an explicit
//    close, which matters for a file whose last write only fails there.
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace moravel {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* pointer) const noexcept {
    Free(pointer);
  }
};

template <class T, auto Free>
using Unique = std::unique_ptr<T, FreeWith<Free>>;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int adopted) noexcept : fd_(adopted) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }
  [[nodiscard]] int release() noexcept { return std::exchange(fd_, -1); }

  // Closes the descriptor held (if any) and takes `adopted`; a close error is dropped.
  void reset(int adopted = -1) noexcept {
    const int old = std::exchange(fd_, adopted);
    if (old >= 0) ::close(old);
  }

  // Closes now: 0, or the errno of a failed close. The descriptor is gone either way.
  [[nodiscard]] int close() noexcept {
    const int old = release();
    if (old < 0 || ::close(old) == 0) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace moravel
