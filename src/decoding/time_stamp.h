#pragma once
// Time-stamp texts: what a time-stamp frame (command 9) sets, the text of a
// binary time stamp, and the reception time that a time-stamp text names.
//
// A time-stamp frame whose text contains "UTC" is split at every ";": part 0
// is the new time-stamp text, parts 1..3 the three numbers (a part that does
// not exist leaves its number as it was). A frame without "UTC" whose text is
// exactly 8 bytes is a big-endian count of milliseconds since 1970-01-01 UTC;
// any other frame without "UTC" empties the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvilex {

// The time-stamp state that frames of a log carry from one to the next.
struct TimeStampState {
  std::string Text;               // lasts the whole run
  double Numbers[3] = {0, 0, 0};  // reset at the start of every file
};

// Applies the text of a time-stamp frame (the bytes after the command byte).
void ApplyTimeStampFrame(std::string_view content, TimeStampState& state);

// The leading decimal number of a part ("." as decimal point, blanks before
// it skipped, an optional sign); 0 when the part does not start with a
// number or the number is out of the range of a double.
double LeadingNumber(std::string_view part);

// "YYYY-MM-DD HH:MM:SS.mmm UTC" of milliseconds since 1970-01-01 UTC, in the
// proleptic Gregorian calendar for every 64-bit value (years past 9999 have
// more digits).
std::string FormatUtcMilliseconds(std::uint64_t milliseconds);

// A moment as its civil date and time (proleptic Gregorian calendar, UTC).
struct CivilTime {
  std::int64_t Year;
  int Month, Day, Hour, Minute, Second, Millisecond;
};
// Of milliseconds since 1970-01-01 00:00:00.000 UTC, before 1970 too.
CivilTime CivilFromMilliseconds(std::int64_t milliseconds);
// The date of a count of days since 1970-01-01.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
// Whether year-month-day exists in the Gregorian calendar.
bool IsCivilDate(std::int64_t year, int month, int day);

// Milliseconds since 1970-01-01 UTC of a time-stamp text of the form
// "YYYY-MM-DD HH:MM:SS UTC" or "YYYY-MM-DD HH:MM:SS.f UTC" (one to three
// fraction digits), with a date that exists, hours 00-23 and minutes and
// seconds 00-59; nothing else may follow. Nothing for any other text.
std::optional<std::int64_t> ParseReceptionTime(std::string_view text);

// The reception times that SatNOGS exports carry can be read from
// 1970-01-01 00:00:00.000 to 9999-12-31 23:59:59.999 UTC.
constexpr std::int64_t kLastReadableMillisecond = 253402300799999LL;

// Milliseconds since 1970-01-01 UTC of exactly "YYYY-MM-DD HH:MM:SS" (UTC, a
// frames-table time), or nothing.
std::optional<std::int64_t> ParseTableTime(std::string_view text);

// Milliseconds since 1970-01-01 UTC of exactly
// "YYYY-MM-DDTHH:MM:SS[.digits][Z|+HH:MM|-HH:MM]" (no offset means UTC), or
// nothing. Fraction digits beyond milliseconds are cut off, not rounded.
std::optional<std::int64_t> ParseIsoTime(std::string_view text);

// Both: a date that exists in the Gregorian calendar, hours 00-23, minutes
// and seconds 00-59, offsets 00-23 and 00-59, ASCII digits only, and a UTC
// time within 0..kLastReadableMillisecond.

// FormatUtcMilliseconds into out (replacing its content), without the cost
// of a formatted print for years up to 9999.
void FormatUtcMilliseconds(std::uint64_t milliseconds, std::string& out);

}  // namespace orvilex
