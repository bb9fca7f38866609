#include "export/round_trip_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orvilex {

std::size_t RoundTripNumberTo(double value, char* out) {
  if (!std::isfinite(value)) return 0;
  const std::to_chars_result result = std::to_chars(out, out + kMaxRoundTripNumberLength, value);
  std::size_t length = static_cast<std::size_t>(result.ptr - out);
  // Shortest form without a fraction or an exponent: a whole number.
  bool whole = true;
  for (std::size_t i = 0; i < length; ++i) {
    if (out[i] == '.' || out[i] == 'e') {
      whole = false;
      break;
    }
  }
  if (whole) {
    out[length++] = '.';
    out[length++] = '0';
  }
  return length;
}

RoundTripNumberCache::RoundTripNumberCache(int columns)
    : slots_(new Slot[static_cast<std::size_t>(columns) << kSlotBits]) {
  for (std::size_t i = 0; i < (static_cast<std::size_t>(columns) << kSlotBits); ++i) {
    slots_[i].bits = 0;
    slots_[i].length = 0;
  }
}

RoundTripNumberCache::~RoundTripNumberCache() = default;

std::size_t RoundTripNumberCache::Format(int column, double value, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint64_t hash = (bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits);
  Slot& slot = slots_[(static_cast<std::size_t>(column) << kSlotBits) + hash];
  if (slot.length != 0 && slot.bits == bits) {
    std::memcpy(out, slot.text, sizeof slot.text);
    return slot.length;
  }
  const std::size_t length = RoundTripNumberTo(value, out);
  if (length != 0 && length <= sizeof slot.text) {
    slot.bits = bits;
    slot.length = static_cast<std::uint8_t>(length);
    std::memcpy(slot.text, out, length);
  }
  return length;
}

}  // namespace orvilex
