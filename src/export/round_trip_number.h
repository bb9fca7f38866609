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
  explicit RoundTripNumberCache(int columns);
  ~RoundTripNumberCache();
  RoundTripNumberCache(const RoundTripNumberCache&) = delete;
  RoundTripNumberCache& operator=(const RoundTripNumberCache&) = delete;

  // RoundTripNumberTo for a value of the given column (0 .. columns - 1);
  // out has room for kMaxRoundTripNumberLength bytes.
  std::size_t Format(int column, double value, char* out);

 private:
  static constexpr int kSlotBits = 10;
  struct Slot {
    std::uint64_t bits;
    std::uint8_t length;  // 0: empty
    char text[23];
  };
  static_assert(sizeof(Slot) == 32, "slot size");

  std::unique_ptr<Slot[]> slots_;
};

}  // namespace orvilex
