#pragma once
// A growable byte buffer for a downloaded package. It grows with realloc, which for large
// blocks remaps pages instead of copying them, so the peak memory stays close to the package
// size however the data arrives.
#include <cstddef>
#include <cstdint>

namespace moravel::updater {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // False when memory runs out; the contents are then unchanged.
  [[nodiscard]] bool append(const void* data, std::size_t size) noexcept;

  [[nodiscard]] const std::uint8_t* data() const noexcept { return data_; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace moravel::updater
