#pragma once
// The bytes of one assembled KISS frame, positions 1..512.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvilex {

class FrameBuffer {
 public:
  static constexpr int kCapacity = 512;

  // Byte at position p (1-based); 0 outside 1..Length().
  std::uint8_t At(int p) const { return (p >= 1 && p <= length_) ? bytes_[p - 1] : 0; }
  // Number of stored content bytes (the closing FEND is not stored).
  int Length() const { return length_; }
  const std::uint8_t* Data() const { return bytes_.data(); }

  void Clear() { length_ = 0; }
  // Appends a byte; bytes beyond position 512 are dropped. Returns false when dropped.
  bool Push(std::uint8_t b) {
    if (length_ >= kCapacity) return false;
    bytes_[length_++] = b;
    return true;
  }
  // Appends up to size bytes; what does not fit is dropped.
  void Append(const std::uint8_t* data, std::size_t size) {
    const std::size_t room = static_cast<std::size_t>(kCapacity - length_);
    const std::size_t n = size < room ? size : room;
    if (n > 0) std::memcpy(bytes_.data() + length_, data, n);
    length_ += static_cast<int>(n);
  }
  // Replaces the content (at most 512 bytes are kept).
  void Assign(const std::uint8_t* data, int length);

 private:
  std::array<std::uint8_t, kCapacity> bytes_{};
  int length_ = 0;
};

}  // namespace orvilex
