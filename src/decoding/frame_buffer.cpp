#include "decoding/frame_buffer.h"

#include <cstring>

namespace orvilex {

void FrameBuffer::Assign(const std::uint8_t* data, int length) {
  if (length < 0) length = 0;
  if (length > kCapacity) length = kCapacity;
  if (length > 0) std::memcpy(bytes_.data(), data, static_cast<std::size_t>(length));
  length_ = length;
}

}  // namespace orvilex
