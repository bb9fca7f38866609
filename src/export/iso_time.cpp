/*
 * Turns milliseconds since 1970 into ISO 8601 UTC text by writing characters straight into a
 * buffer. CivilFromMilliseconds gives the calendar parts; IsoUtcTo writes them from left to right
 * through one moving pointer, and IsoUtc makes a string of exactly the returned length. No
 * terminating zero is written, so a caller must use that length.
 */
#include "export/iso_time.h"

#include <charconv>

#include "decoding/time_stamp.h"

namespace orvilex {
namespace {

// value must be below 100, or the first character is no longer a digit.
char* TwoDigits(unsigned value, char* p) {
  p[0] = static_cast<char>('0' + value / 10);
  p[1] = static_cast<char>('0' + value % 10);
  return p + 2;
}

}  // namespace

std::size_t IsoUtcTo(std::int64_t milliseconds, char* out) {
  const CivilTime t = CivilFromMilliseconds(milliseconds);
  const std::int64_t year = t.Year;
  const unsigned month = static_cast<unsigned>(t.Month);
  const unsigned day = static_cast<unsigned>(t.Day);
  const unsigned secondsOfDay = static_cast<unsigned>(t.Hour * 3600 + t.Minute * 60 + t.Second);
  const unsigned ms = static_cast<unsigned>(t.Millisecond);

  char* p = out;
  if (year >= 0 && year <= 9999) {
    const unsigned y = static_cast<unsigned>(year);
    p = TwoDigits(y / 100, p);
    p = TwoDigits(y % 100, p);
  } else {
    // ISO 8601's expanded years: a sign and more than four digits.
    *p++ = year < 0 ? '-' : '+';
    // Negating as unsigned is defined even for the lowest int64 value.
    const std::uint64_t magnitude =
        year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    // Pads to six digits: year 12345 becomes "+012345", year -1 becomes "-000001".
    for (std::ptrdiff_t pad = 6 - (end - digits); pad > 0; --pad) *p++ = '0';
    for (char* d = digits; d != end; ++d) *p++ = *d;
  }
  *p++ = '-';
  p = TwoDigits(month, p);
  *p++ = '-';
  p = TwoDigits(day, p);
  *p++ = 'T';
  p = TwoDigits(secondsOfDay / 3600, p);
  *p++ = ':';
  p = TwoDigits(secondsOfDay % 3600 / 60, p);
  *p++ = ':';
  p = TwoDigits(secondsOfDay % 60, p);
  *p++ = '.';
  *p++ = static_cast<char>('0' + ms / 100);
  p = TwoDigits(ms % 100, p);
  *p++ = 'Z';
  return static_cast<std::size_t>(p - out);
}

std::string IsoUtc(std::int64_t milliseconds) {
  char text[kMaxIsoUtcLength];
  return std::string(text, IsoUtcTo(milliseconds, text));
}

}  // namespace orvilex
