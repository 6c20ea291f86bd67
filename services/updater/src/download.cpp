/*
 * Collects a downloaded update package in memory and refuses bodies above a byte limit. ByteBuffer
 * owns a block from realloc that grows as the HTTP body arrives in pieces. download_package fills
 * it from http_get's callback, then turns the outcome into an error or hands back the buffer.
 */
#include "updater/download.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "updater/http_status.hpp"

namespace moravel::updater {

ByteBuffer::~ByteBuffer() { std::free(data_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool ByteBuffer::append(const void* data, std::size_t size) noexcept {
  // This is written as a subtraction because size_ never exceeds capacity_. Growth starts at 64
  // KiB and doubles, so appending 100 KiB to an empty buffer allocates 128 KiB.
  if (size > capacity_ - size_) {
    constexpr std::size_t min_capacity = std::size_t{64} * 1024;
    std::size_t wanted = size_ + size;
    std::size_t capacity = capacity_ < min_capacity ? min_capacity : capacity_;
    while (capacity < wanted) capacity *= 2;
    void* grown = std::realloc(data_, capacity);
    // A failed realloc leaves the old block and its bytes in place.
    if (grown == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
  }
  if (size > 0) std::memcpy(data_ + size_, data, size);
  size_ += size;
  return true;
}

Result<ByteBuffer> download_package(const std::string& url, const TransportOptions& transport, std::stop_token stop,
                                    std::size_t limit) {
  ByteBuffer buffer;
  bool too_large = false;
  bool out_of_memory = false;
  HttpOutcome outcome = http_get(
      url, "application/octet-stream", transport,
      [&](const char* data, std::size_t size) {
        // buffer.size() never exceeds limit, so this comparison cannot overflow; returning false
        // stops the transfer.
        if (size > limit - buffer.size()) {
          too_large = true;
          return false;
        }
        out_of_memory = !buffer.append(data, size);
        return !out_of_memory;
      },
      std::move(stop));
  // These flags are checked before the transport error, so their own messages are what the caller
  // sees.
  if (too_large) return fail(fmt::format("the update package is larger than {} bytes", limit));
  if (out_of_memory) return fail("error reading the response body: out of memory while receiving the response body");
  if (outcome.error) return fail(*outcome.error, outcome.stopped ? ECANCELED : 0);
  if (outcome.status < 200 || outcome.status > 299) {
    return fail(fmt::format("`Download request failed with status: {} {}`", outcome.status,
                            http_reason_phrase(outcome.status)));
  }
  return buffer;
}

}  // namespace moravel::updater
