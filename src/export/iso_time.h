#pragma once
// Reception times in ISO 8601: "2014-09-08T10:21:33.120Z".

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvilex {

// The length of the text for years 0000 to 9999.
constexpr std::size_t kIsoUtcLength = 24;
// The longest text IsoUtcTo makes (years beyond four digits and before year 0).
constexpr std::size_t kMaxIsoUtcLength = 40;

// Writes "YYYY-MM-DDTHH:MM:SS.mmmZ" of milliseconds since 1970-01-01 UTC
// (proleptic Gregorian calendar) into out (kMaxIsoUtcLength bytes) and
// returns its length.
std::size_t IsoUtcTo(std::int64_t milliseconds, char* out);
std::string IsoUtc(std::int64_t milliseconds);

}  // namespace orvilex
