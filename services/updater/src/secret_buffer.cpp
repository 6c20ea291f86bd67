/*
 * Holds bytes in memory from libsodium's guarded allocator, and wipes the whole capacity with
 * sodium_memzero before each free. Growing allocates a new block, copies the used bytes into it
 * and releases the old block, so the old copy is wiped too. append works by calling reserve_more,
 * then filling spare(), then commit(), in that order. A move hands the block to the target and
 * leaves the source with a null block and zero size and capacity, so its release does nothing.
 */
#include "updater/secret_buffer.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace moravel::updater {
namespace {

char* allocate(std::size_t capacity) {
  static const int initialised = sodium_init();  // sodium_malloc needs it; idempotent
  (void)initialised;
  void* memory = sodium_malloc(capacity);
  // A null result from sodium_malloc becomes std::bad_alloc, so a successful allocate never
  // returns null.
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<char*>(memory);
}

}  // namespace

// A zero request is raised to one byte, so allocate is never asked for zero bytes and a newly
// built buffer always holds a block.
SecretBuffer::SecretBuffer(std::size_t capacity)
    : data_(allocate(std::max<std::size_t>(capacity, 1))), capacity_(std::max<std::size_t>(capacity, 1)) {}

SecretBuffer::~SecretBuffer() { release(); }

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretBuffer::release() noexcept {
  if (data_ == nullptr) return;
  // The whole capacity is wiped, not only size_, so bytes written past size_ are cleared as well.
  sodium_memzero(data_, capacity_);
  sodium_free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void SecretBuffer::reserve_more(std::size_t extra) {
  // Example: capacity 16, size 10, extra 8 gives 6 < 8, so the buffer grows to max(32, 18) = 32.
  if (capacity_ - size_ >= extra) return;
  std::size_t capacity = std::max(capacity_ * 2, size_ + extra);
  char* grown = allocate(capacity);
  if (size_ > 0) std::memcpy(grown, data_, size_);
  // size_ is saved first because release() zeroes it along with the old block.
  std::size_t size = size_;
  release();
  data_ = grown;
  size_ = size;
  capacity_ = capacity;
}

void SecretBuffer::append(std::string_view bytes) {
  reserve_more(bytes.size());
  if (!bytes.empty()) std::memcpy(spare(), bytes.data(), bytes.size());
  commit(bytes.size());
}

void SecretBuffer::resize_down(std::size_t size) noexcept {
  // Asking for the current size or a larger one changes nothing.
  if (size >= size_) return;
  // The dropped tail is wiped right away, not only when the block is released.
  sodium_memzero(data_ + size, size_ - size);
  size_ = size;
}

}  // namespace moravel::updater
