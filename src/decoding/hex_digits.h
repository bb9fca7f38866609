#pragma once
// Hexadecimal digits of frames written as text: either case, two digits per
// byte, the first the high half.

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvilex {

// The value 0..15 of a hex digit, 0xFF for any other byte.
struct HexDigitTable {
  std::array<std::uint8_t, 256> Value{};
  constexpr HexDigitTable() {
    for (int c = 0; c < 256; ++c) {
      Value[c] = (c >= '0' && c <= '9')   ? static_cast<std::uint8_t>(c - '0')
                 : (c >= 'a' && c <= 'f') ? static_cast<std::uint8_t>(c - 'a' + 10)
                 : (c >= 'A' && c <= 'F') ? static_cast<std::uint8_t>(c - 'A' + 10)
                                          : 0xFF;
    }
  }
};
inline constexpr HexDigitTable kHexDigits{};

inline std::uint8_t HexDigitValue(char c) {
  return kHexDigits.Value[static_cast<unsigned char>(c)];
}

// Decodes pairs of digits from text[0..size) into out[0..size/2) for as long
// as both digits of a pair are hex digits; returns the number of pairs done.
inline std::size_t DecodeHexPrefix(const char* text, std::size_t size, std::uint8_t* out) {
  std::size_t pairs = 0;
  while (size - 2 * pairs >= 2) {
    const std::uint8_t high = HexDigitValue(text[2 * pairs]);
    const std::uint8_t low = HexDigitValue(text[2 * pairs + 1]);
    if ((high | low) > 15) break;
    out[pairs++] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return pairs;
}

// Decodes text[0..size), size even, into out[0..size/2); false when a byte
// of it is not a hex digit.
inline bool DecodeHexPairs(const char* text, std::size_t size, std::uint8_t* out) {
  return DecodeHexPrefix(text, size, out) * 2 == size;
}

}  // namespace orvilex
