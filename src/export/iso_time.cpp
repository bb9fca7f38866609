#include "export/iso_time.h"

#include <charconv>

namespace orvilex {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

char* TwoDigits(unsigned value, char* p) {
  p[0] = static_cast<char>('0' + value / 10);
  p[1] = static_cast<char>('0' + value % 10);
  return p + 2;
}

}  // namespace

std::size_t IsoUtcTo(std::int64_t milliseconds, char* out) {
  const std::int64_t totalSeconds = FloorDiv(milliseconds, 1000);
  const unsigned ms = static_cast<unsigned>(milliseconds - totalSeconds * 1000);
  const std::int64_t days = FloorDiv(totalSeconds, 86400);
  const unsigned secondsOfDay = static_cast<unsigned>(totalSeconds - days * 86400);
  // Civil date from days since 1970-01-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  if (month <= 2) ++year;

  char* p = out;
  if (year >= 0 && year <= 9999) {
    const unsigned y = static_cast<unsigned>(year);
    p = TwoDigits(y / 100, p);
    p = TwoDigits(y % 100, p);
  } else {
    // ISO 8601's expanded years: a sign and more than four digits.
    *p++ = year < 0 ? '-' : '+';
    const std::uint64_t magnitude =
        year < 0 ? 0 - static_cast<std::uint64_t>(year) : static_cast<std::uint64_t>(year);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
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
