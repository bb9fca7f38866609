/*
 * Turns doubles into their shortest round-trip text, either one at a time, through a cache kept
 * per column, or for a block of rows. A block is filled through Row; its Format then walks column
 * by column and sends each cell through the cache, which falls back to RoundTripNumberTo on a
 * miss. A length of 0 stands for "no text" throughout: for a value that is not finite, for its
 * cell and for an unused slot.
 */
#include "export/round_trip_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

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
  // to_chars gives "3" for 3 and "1e+20" for 1e20; only the first is extended, to "3.0".
  if (whole) {
    out[length++] = '.';
    out[length++] = '0';
  }
  return length;
}

RoundTripNumberCache::RoundTripNumberCache(int columns, int slotBits)
    : slotBits_(slotBits), slots_(new Slot[static_cast<std::size_t>(columns) << slotBits]) {
  for (std::size_t i = 0; i < (static_cast<std::size_t>(columns) << slotBits); ++i) {
    slots_[i].bits = 0;
    slots_[i].length = 0;
  }
}

RoundTripNumberCache::~RoundTripNumberCache() = default;

std::size_t RoundTripNumberCache::Format(int column, double value, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Slot& slot = slots_[SlotOf(column, value)];
  // Comparing the bits keeps 0.0 and -0.0 apart. The length test is needed because an empty slot's
  // zero bits are also those of 0.0.
  if (slot.length != 0 && slot.bits == bits) {
    // The whole array is copied whatever the text's length; only the first slot.length characters
    // mean anything.
    std::memcpy(out, slot.text, sizeof slot.text);
    return slot.length;
  }
  const std::size_t length = RoundTripNumberTo(value, out);
  // A text longer than the slot's 23 characters is still returned, but computed anew each time.
  if (length != 0 && length <= sizeof slot.text) {
    slot.bits = bits;
    slot.length = static_cast<std::uint8_t>(length);
    std::memcpy(slot.text, out, length);
  }
  return length;
}

namespace {

// The cache's slot bits for one of `sharers` blocks: a half for two, a
// quarter for three or four, ... but never below 256 slots a column.
int SharedCacheBits(unsigned sharers) {
  int bits = RoundTripNumberCache::kSlotBits;
  // With four sharers, room 1 and room 2 each take a bit, so 12 becomes 10: 1024 slots a column
  // instead of 4096.
  for (unsigned room = 1; room < sharers && bits > 8; room *= 2) --bits;
  return bits;
}

}  // namespace

RoundTripNumberBlock::RoundTripNumberBlock(int columns, unsigned sharers)
    : columns_(columns),
      cacheBits_(SharedCacheBits(sharers)),
      values_(new double[static_cast<std::size_t>(kMaxRows) * columns]()),
      texts_(new char[static_cast<std::size_t>(kMaxRows) * columns * kMaxRoundTripNumberLength]),
      lengths_(new std::uint8_t[static_cast<std::size_t>(kMaxRows) * columns]()) {}

void RoundTripNumberBlock::Format(int rows) {
  if (!cache_) cache_ = std::make_unique<RoundTripNumberCache>(columns_, cacheBits_);
  RoundTripNumberCache& cache = *cache_;
  for (int c = 0; c < columns_; ++c) {
    // All lookups of the column are fetched at once rather than one after the other.
    for (int r = 0; r < rows; ++r)
      cache.Prefetch(c, values_[static_cast<std::size_t>(r) * columns_ + c]);
    for (int r = 0; r < rows; ++r) {
      const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
      lengths_[cell] = static_cast<std::uint8_t>(
          cache.Format(c, values_[cell], &texts_[cell * kMaxRoundTripNumberLength]));
    }
  }
}

}  // namespace orvilex
