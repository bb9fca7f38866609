#include "decoding/value_text.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "decoding/field_catalogue.h"

namespace orvilex {
namespace {

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v and returns the position after them.
char* WriteDigits(std::uint64_t v, char* out) {
  int length = 1;
  for (std::uint64_t rest = v; rest >= 10; rest /= 10) ++length;
  char* p = out + length;
  while (v >= 100) {
    const std::size_t pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  if (v >= 10) {
    *--p = kDigitPairs[v * 2 + 1];
    *--p = kDigitPairs[v * 2];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return out + length;
}

// Hundredths of |value| rounded to nearest, ties to even, decided on the
// exact binary value: the product magnitude * 100 is split into its rounded
// double and the exact rounding error (Dekker's product), so no decimal digit
// depends on how the product happened to round. Returns false when the
// magnitude is too large for this path.
bool HundredthsExact(double magnitude, std::uint64_t* hundredths) {
  if (!(magnitude < 1e13)) return false;
  const double product = magnitude * 100.0;
  if (product < 0.25) {  // also keeps the error term below clear of underflow
    *hundredths = 0;
    return true;
  }
  const double spread = 134217729.0 * magnitude;  // 2^27 + 1
  const double high = spread - (spread - magnitude);
  const double low = magnitude - high;
  const double error = (high * 100.0 - product) + low * 100.0;  // product + error is exact
  const std::uint64_t whole = static_cast<std::uint64_t>(product);
  const double aboveHalf = (product - static_cast<double>(whole)) - 0.5;  // exact
  const double side = aboveHalf + error;  // its sign is the sign of the exact sum
  // Branch-free: which way the rounding goes is as good as random.
  const std::uint64_t up =
      static_cast<std::uint64_t>(side > 0) | (static_cast<std::uint64_t>(side == 0) & (whole & 1));
  *hundredths = whole + up;
  return true;
}

}  // namespace

std::size_t FormatNumberTo(double value, char decimalSeparator, char* out) {
  std::uint64_t hundredths = 0;
  if (std::isfinite(value) && HundredthsExact(std::fabs(value), &hundredths)) {
    char* p = out;
    if (value < 0 && hundredths != 0) *p++ = '-';
    p = WriteDigits(hundredths / 100, p);
    const std::size_t pair = static_cast<std::size_t>(hundredths % 100) * 2;
    *p++ = decimalSeparator;
    *p++ = kDigitPairs[pair];
    *p++ = kDigitPairs[pair + 1];
    return static_cast<std::size_t>(p - out);
  }
  // Large or not finite: the C library's own correctly rounded text.
  char buffer[400];
  int length = std::snprintf(buffer, sizeof buffer, "%.2f", value);
  if (length < 0) length = 0;
  if (length >= static_cast<int>(sizeof buffer)) length = sizeof buffer - 1;
  std::size_t written = 0;
  for (int i = 0; i < length && written < kMaxNumberTextLength; ++i) {
    char c = buffer[i];
    if (c == '.' || c == ',') c = decimalSeparator;
    out[written++] = c;
  }
  return written;
}

std::string FormatNumber(double value, char decimalSeparator) {
  char buffer[kMaxNumberTextLength];
  return std::string(buffer, FormatNumberTo(value, decimalSeparator, buffer));
}

std::string FormatElapsed(int seconds) {
  const double p = seconds;
  const double days = std::floor(p / 86400);
  const double hours = std::floor((p - 86400 * days) / 3600);
  const double minutes = std::floor((p - 86400 * days - 3600 * hours) / 60);
  const double rest = p - 86400 * days - 3600 * hours - 60 * minutes;
  char text[64];
  std::snprintf(text, sizeof text, "%.0fd %02.0f:%02.0f:%02.0f", days, hours, minutes, rest);
  return text;
}

std::optional<std::string> ValueText(int field, double value, char decimalSeparator) {
  if (field < 0 || field >= kFieldCount) return std::nullopt;
  switch (FieldCatalogue::Field(field).Kind) {
    case DisplayKind::Number: return FormatNumber(value, decimalSeparator);
    case DisplayKind::OnOffFlag:
      if (value == 0) return std::string("OFF");
      if (value == 1) return std::string("ON");
      return std::nullopt;
    case DisplayKind::ActStopFlag:
      if (value == 0) return std::string("STOP");
      if (value == 1) return std::string("ACT");
      return std::nullopt;
    case DisplayKind::ElapsedSeconds: {
      // Rounded to the nearest integer, a tie to the even one; a value that
      // is no 32-bit count of seconds has no text.
      if (!std::isfinite(value)) return std::nullopt;
      const double n = std::nearbyint(value);
      if (n < -2147483648.0 || n > 2147483647.0) return std::nullopt;
      const int seconds = static_cast<int>(n);
      return std::to_string(seconds) + " -> " + FormatElapsed(seconds);
    }
  }
  return std::nullopt;
}

std::string PadRight(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return text + std::string(width - text.size(), ' ');
}

char LocaleDecimalSeparator() {
  const std::lconv* conv = std::localeconv();
  if (conv && conv->decimal_point && conv->decimal_point[0] != '\0' &&
      conv->decimal_point[1] == '\0') {
    return conv->decimal_point[0];
  }
  return '.';
}

}  // namespace orvilex
