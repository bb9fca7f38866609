#pragma once
// Numbers as the shortest decimal text that reads back as the same double,
// with "." as the decimal point and a ".0" on whole numbers, so that every
// reader takes them for floating point ("1.0", "-0.0", "0.1", "1e+20").
// Values that are not finite have no text.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvilex {

// The longest text RoundTripNumberTo makes.
constexpr std::size_t kMaxRoundTripNumberLength = 26;

// Writes the text of value into out (kMaxRoundTripNumberLength bytes) and
// returns its length; 0 for NaN and the infinities.
std::size_t RoundTripNumberTo(double value, char* out);

// The same texts, remembered per column: telemetry values come from counts
// of a few bits, so a column repeats a small set of values and most texts
// are copied instead of computed again.
class RoundTripNumberCache {
 public:
  // The slots a column has: 1 << slotBits.
  static constexpr int kSlotBits = 12;

  explicit RoundTripNumberCache(int columns, int slotBits = kSlotBits);
  ~RoundTripNumberCache();
  RoundTripNumberCache(const RoundTripNumberCache&) = delete;
  RoundTripNumberCache& operator=(const RoundTripNumberCache&) = delete;

  // RoundTripNumberTo for a value of the given column (0 .. columns - 1);
  // out has room for kMaxRoundTripNumberLength bytes.
  std::size_t Format(int column, double value, char* out);
  // Asks the processor to fetch the slot of a value early.
  void Prefetch(int column, double value) const {
    __builtin_prefetch(&slots_[SlotOf(column, value)]);
  }

 private:
  struct Slot {
    std::uint64_t bits;
    std::uint8_t length;  // 0: empty
    char text[23];
  };
  static_assert(sizeof(Slot) == 32, "slot size");

  std::size_t SlotOf(int column, double value) const {
    std::uint64_t bits;
    __builtin_memcpy(&bits, &value, sizeof bits);
    return (static_cast<std::size_t>(column) << slotBits_) +
           static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - slotBits_));
  }

  int slotBits_;
  std::unique_ptr<Slot[]> slots_;
};

// Texts of a block of rows of numbers. Formatting goes column by column, so
// each column's part of the cache stays at hand while the block is done;
// row by row, most lookups would have to go out to main memory.
class RoundTripNumberBlock {
 public:
  static constexpr int kMaxRows = 64;

  // sharers: how many blocks format at once, on as many threads; their
  // caches together take about the memory of one (with four, a quarter
  // each), so that formatting on more threads needs no more memory. The
  // texts are the same with any cache.
  explicit RoundTripNumberBlock(int columns, unsigned sharers = 1);

  // The values of row r (0 .. kMaxRows - 1), to be filled before Format.
  double* Row(int r) { return &values_[static_cast<std::size_t>(r) * columns_]; }
  // Makes the texts of rows 0 .. rows - 1.
  void Format(int rows);
  // The text of a cell after Format (empty for a value that is not finite).
  const char* Text(int r, int column) const {
    return &texts_[(static_cast<std::size_t>(r) * columns_ + column) * kMaxRoundTripNumberLength];
  }
  std::size_t Length(int r, int column) const {
    return lengths_[static_cast<std::size_t>(r) * columns_ + column];
  }

 private:
  int columns_;
  int cacheBits_;
  // Made by the first Format: a writer whose blocks are formatted by
  // others never fills its own.
  std::unique_ptr<RoundTripNumberCache> cache_;
  std::unique_ptr<double[]> values_;
  std::unique_ptr<char[]> texts_;
  std::unique_ptr<std::uint8_t[]> lengths_;
};

}  // namespace orvilex
