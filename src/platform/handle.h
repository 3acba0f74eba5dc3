#pragma once
// An open file or folder of the system's own (a descriptor on Linux, a HANDLE on Windows),
// closed with the object.
#include <cstdint>
#include <utility>

namespace platform {

class Handle {
 public:
  /// The value that holds nothing: -1 is no descriptor on Linux and INVALID_HANDLE_VALUE on Windows.
  static constexpr std::intptr_t NONE = -1;

  Handle() = default;
  explicit Handle(std::intptr_t native) : native_(native) {}
  Handle(Handle&& other) noexcept : native_(std::exchange(other.native_, NONE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      native_ = std::exchange(other.native_, NONE);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  explicit operator bool() const { return native_ != NONE; }
  std::intptr_t native() const { return native_; }
  /// Closes what it holds; whether the close reported no error (a late write error shows here).
  bool reset();

 private:
  std::intptr_t native_ = NONE;
};

}  // namespace platform
