#pragma once
// Text forms of values: the "0.00" number text, flag texts, elapsed time,
// and right padding for fixed-width columns.

#include <cstddef>
#include <optional>
#include <string>

namespace orvilex {

// The value rounded correctly to two decimals (as printf "%.2f" rounds the
// binary value), never "-0.00", with the given decimal separator.
std::string FormatNumber(double value, char decimalSeparator = '.');
// The longest text FormatNumber makes ("-1.8e308" written out in full).
constexpr std::size_t kMaxNumberTextLength = 320;
// The same into out (kMaxNumberTextLength bytes); returns the number of bytes written.
std::size_t FormatNumberTo(double value, char decimalSeparator, char* out);

// Display text of a field's value by its display kind; no text
// (std::nullopt) for a flag value other than 0 and 1.
std::optional<std::string> ValueText(int field, double value, char decimalSeparator = '.');

// "0d 00:12:34" for 754.
std::string FormatElapsed(int seconds);

// Appends blanks up to width; never cuts.
std::string PadRight(const std::string& text, std::size_t width);

// The decimal separator of the C library's current LC_NUMERIC locale.
char LocaleDecimalSeparator();

}  // namespace orvilex
