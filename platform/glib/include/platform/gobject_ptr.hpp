#pragma once
// RAII owners for GLib-family objects.
//  - GObjectPtr<T>: a counted reference. Adopt a new reference with GObjectPtr<T>(raw), take an
//    extra reference on a borrowed one with GObjectPtr<T>::ref(raw).
//  - Anything with a free function (gchar*, GError*, GVariant*, ...) is a Unique<T, Free> from
//    platform/unique.hpp. GHandle is the older name of the same template.
#include <glib-object.h>

#include <memory>
#include <utility>

#include "platform/unique.hpp"

namespace moravel {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  explicit GObjectPtr(T* adopted) noexcept : ptr_(adopted) {}
  static GObjectPtr ref(T* borrowed) noexcept {
    if (borrowed != nullptr) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }
  GObjectPtr(const GObjectPtr& other) noexcept : ptr_(other.ptr_) {
    if (ptr_ != nullptr) g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GObjectPtr() {
    if (ptr_ != nullptr) g_object_unref(ptr_);
  }

  T* get() const noexcept { return ptr_; }
  T* release() noexcept { return std::exchange(ptr_, nullptr); }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  void reset() noexcept { GObjectPtr().swap_with(*this); }

 private:
  void swap_with(GObjectPtr& other) noexcept { std::swap(ptr_, other.ptr_); }
  T* ptr_ = nullptr;
};

template <class T, auto Free>
using GHandle = Unique<T, Free>;

using GCharPtr = Unique<gchar, g_free>;
using GErrorPtr = Unique<GError, g_error_free>;

}  // namespace moravel
