#pragma once
// Bytes that must not outlive their use (a password): kept in locked memory from libsodium,
// never copied into an unmanaged buffer, and wiped with sodium_memzero when the buffer grows or
// is destroyed.
#include <cstddef>
#include <string_view>

namespace moravel::updater {

class SecretBuffer {
 public:
  SecretBuffer() = default;
  explicit SecretBuffer(std::size_t capacity);
  ~SecretBuffer();
  SecretBuffer(SecretBuffer&& other) noexcept;
  SecretBuffer& operator=(SecretBuffer&& other) noexcept;
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  // Makes room for `extra` more bytes; the old storage is wiped before it is released. Throws
  // std::bad_alloc when no memory can be had.
  void reserve_more(std::size_t extra);
  void append(std::string_view bytes);
  // Free space after the contents (capacity - size bytes), to be filled and then committed.
  [[nodiscard]] char* spare() noexcept { return data_ + size_; }
  [[nodiscard]] std::size_t spare_size() const noexcept { return capacity_ - size_; }
  void commit(std::size_t count) noexcept { size_ += count; }
  void resize_down(std::size_t size) noexcept;

  [[nodiscard]] char* data() noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }

 private:
  void release() noexcept;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace moravel::updater
