/*
 * Converts between time-stamp texts, binary stamps and one integer scale, milliseconds since
 * 1970-01-01. Parsing reads digits at fixed positions into a wall-clock count, to which the public
 * parsers add a fraction, a zone offset or a range check as their format needs. Formatting goes
 * the other way: it splits the count into days and time of day, then turns the days into a date.
 * ApplyTimeStampFrame changes a state that its caller owns and carries from frame to frame; the
 * other functions work on their arguments alone.
 */
#include "decoding/time_stamp.h"

#include <charconv>
#include <cstdio>

namespace orvilex {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// C++ division truncates toward zero, so the quotient drops by one when there is a remainder and
// the signs differ: FloorDiv(-1, 86400) is -1, not 0. Days and eras before their origin depend on
// this. b must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The value of count digits at text[at], or -1 when one is not a digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

double LeadingNumber(std::string_view part) {
  std::size_t i = 0;
  while (i < part.size() && IsBlank(part[i])) ++i;
  bool negative = false;
  if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
    negative = part[i] == '-';
    ++i;
  }
  // A number starts with a digit or with "." and a digit; this also keeps
  // out the "inf" and "nan" that from_chars would take.
  const bool starts =
      i < part.size() &&
      (IsDigit(part[i]) || (part[i] == '.' && i + 1 < part.size() && IsDigit(part[i + 1])));
  if (!starts) return 0;
  double value = 0;
  // The sign was consumed above because from_chars accepts no leading plus. Characters after the
  // number are ignored, so "12.5abc" gives 12.5.
  const auto result = std::from_chars(part.data() + i, part.data() + part.size(), value,
                                      std::chars_format::general);
  // Out of range (too large or too small for a double) counts as no number.
  if (result.ec != std::errc()) value = 0;
  return negative ? -value : value;
}

void ApplyTimeStampFrame(std::string_view content, TimeStampState& state) {
  // "UTC" counts anywhere in the content, even behind a semicolon, and is tested before the
  // length, so eight bytes that contain it are split as text.
  if (content.find("UTC") == std::string_view::npos) {
    if (content.size() == 8) {
      std::uint64_t ms = 0;
      // The cast keeps a byte above 0x7F from being sign-extended where char is signed. The first
      // byte ends up most significant: six zero bytes, then 03 E8, give 1000.
      for (char c : content) ms = (ms << 8) | static_cast<std::uint8_t>(c);
      state.Text = FormatUtcMilliseconds(ms);
    } else {
      state.Text.clear();
    }
    return;
  }
  std::size_t start = 0;
  // The bound keeps part - 1 inside Numbers; anything behind the fourth part is ignored. "A
  // UTC;1;;3" sets 1, 0 and 3, because an empty part still exists.
  for (int part = 0; part <= 3; ++part) {
    const std::size_t semicolon = content.find(';', start);
    const std::string_view piece = content.substr(
        start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    if (part == 0) {
      state.Text.assign(piece.data(), piece.size());
    } else {
      state.Numbers[part - 1] = LeadingNumber(piece);
    }
    if (semicolon == std::string_view::npos) break;
    // After a trailing semicolon start equals content.size(), which find and substr accept; the
    // next piece is then empty.
    start = semicolon + 1;
  }
}

std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // The year is taken to begin in March, which puts the leap day at its end, where it shifts no
  // other month.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yoe = year - era * 400;
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;
  // (153 * mp + 2) / 5 is the number of days before month mp, counted from March: 0, 31, 61, 92
  // for March to June.
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01 on this scale.
  // That date has era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

bool IsCivilDate(std::int64_t year, int month, int day) {
  // The month must be checked before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= last;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out of doe before dividing by 365. The last term matters on the final day
  // of an era: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February end the March-based year, so they belong to the next civil year.
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

namespace {

CivilTime CivilOf(std::int64_t totalSeconds, int ms) {
  const std::int64_t days = FloorDiv(totalSeconds, 86400);
  // Rounding the days down keeps this within 0..86399 before 1970 too: second -1 is day -1, second
  // 86399, or 1969-12-31 23:59:59.
  const std::int64_t secondsOfDay = totalSeconds - days * 86400;
  CivilTime t{};
  CivilFromDays(days, t.Year, t.Month, t.Day);
  t.Hour = static_cast<int>(secondsOfDay / 3600);
  t.Minute = static_cast<int>(secondsOfDay % 3600 / 60);
  t.Second = static_cast<int>(secondsOfDay % 60);
  t.Millisecond = ms;
  return t;
}

CivilTime CivilFromMilliseconds(std::uint64_t milliseconds) {
  // Dividing while still unsigned makes every quotient fit the signed type; converting the
  // milliseconds first would turn counts from 2^63 up negative.
  return CivilOf(static_cast<std::int64_t>(milliseconds / 1000),
                 static_cast<int>(milliseconds % 1000));
}

// value must be within 0..99. Exactly two characters are written, with no terminator.
void Put2(int value, char* out) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

CivilTime CivilFromMilliseconds(std::int64_t milliseconds) {
  const std::int64_t totalSeconds = FloorDiv(milliseconds, 1000);
  return CivilOf(totalSeconds, static_cast<int>(milliseconds - totalSeconds * 1000));
}

void FormatUtcMilliseconds(std::uint64_t milliseconds, std::string& out) {
  const CivilTime t = CivilFromMilliseconds(milliseconds);
  // The fixed template below has room for four year digits only.
  if (t.Year > 9999) {
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d.%03d UTC",
                  static_cast<long long>(t.Year), t.Month, t.Day, t.Hour, t.Minute, t.Second,
                  t.Millisecond);
    out.assign(text);
    return;
  }
  // YYYY-MM-DD HH:MM:SS.mmm UTC
  char text[] = "0000-00-00 00:00:00.000 UTC";
  const int year = static_cast<int>(t.Year);
  Put2(year / 100, text);
  Put2(year % 100, text + 2);
  Put2(t.Month, text + 5);
  Put2(t.Day, text + 8);
  Put2(t.Hour, text + 11);
  Put2(t.Minute, text + 14);
  Put2(t.Second, text + 17);
  text[20] = static_cast<char>('0' + t.Millisecond / 100);
  Put2(t.Millisecond % 100, text + 21);
  // sizeof counts the terminating null, which must stay out of the string.
  out.assign(text, sizeof text - 1);
}

std::string FormatUtcMilliseconds(std::uint64_t milliseconds) {
  std::string text;
  FormatUtcMilliseconds(milliseconds, text);
  return text;
}

namespace {

// "YYYY-MM-DD?HH:MM:SS" at the start of text with the given separator
// between date and time: the milliseconds of that wall-clock time counted
// from 1970-01-01 00:00:00, when the date exists and the time of day is
// within 00:00:00..23:59:59.
std::optional<std::int64_t> WallClockMilliseconds(std::string_view text, char separator) {
  // YYYY-MM-DD HH:MM:SS
  // 0123456789012345678
  if (text.size() < 19) return std::nullopt;
  const int year = Digits(text, 0, 4);
  const int month = Digits(text, 5, 2);
  const int day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2);
  const int minute = Digits(text, 14, 2);
  const int second = Digits(text, 17, 2);
  // Digits gives -1 for a sign or blank as well, so " 7" is not taken as 7.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) {
    return std::nullopt;
  }
  if (text[4] != '-' || text[7] != '-' || text[10] != separator || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  if (!IsCivilDate(year, month, day) || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const std::int64_t days = DaysFromCivil(year, month, day);
  // days is 64-bit, which makes the whole sum 64-bit. 1970-01-02 00:01:00 gives 1441 minutes, or
  // 86460000. Dates before 1970 give negative counts.
  return ((days * 24 + hour) * 60 + minute) * std::int64_t{60000} + second * 1000;
}

std::optional<std::int64_t> WithinReadableRange(std::int64_t ms) {
  if (ms < 0 || ms > kLastReadableMillisecond) return std::nullopt;
  return ms;
}

}  // namespace

std::optional<std::int64_t> ParseReceptionTime(std::string_view text) {
  // 19 characters of date and time plus " UTC" make 23, so text[19] exists below.
  if (text.size() < 23) return std::nullopt;
  std::optional<std::int64_t> wallClock = WallClockMilliseconds(text, ' ');
  if (!wallClock) return std::nullopt;
  std::size_t at = 19;
  int ms = 0;
  if (text[at] == '.') {
    std::size_t digits = 0;
    ++at;
    while (at < text.size() && IsDigit(text[at])) {
      if (++digits > 3) return std::nullopt;
      ms = ms * 10 + (text[at] - '0');
      ++at;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction to milliseconds: ".5" is read as 5 and becomes 500.
    for (std::size_t k = digits; k < 3; ++k) ms *= 10;
  }
  // Comparing the whole rest also rejects anything behind the zone.
  if (text.substr(at) != " UTC") return std::nullopt;
  return *wallClock + ms;
}

std::optional<std::int64_t> ParseTableTime(std::string_view text) {
  if (text.size() != 19) return std::nullopt;
  const std::optional<std::int64_t> wallClock = WallClockMilliseconds(text, ' ');
  if (!wallClock) return std::nullopt;
  return WithinReadableRange(*wallClock);
}

std::optional<std::int64_t> ParseIsoTime(std::string_view text) {
  const std::optional<std::int64_t> wallClock = WallClockMilliseconds(text, 'T');
  if (!wallClock) return std::nullopt;
  std::size_t at = 19;
  int ms = 0;
  if (at < text.size() && text[at] == '.') {
    // Digits past the third are cut off.
    std::size_t digits = 0;
    ++at;
    while (at < text.size() && IsDigit(text[at])) {
      if (digits < 3) ms = ms * 10 + (text[at] - '0');
      // Counting goes on past the third digit so that the padding below is skipped: ".1239" stays
      // 123.
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
    for (std::size_t k = digits; k < 3; ++k) ms *= 10;
  }
  std::int64_t offsetMinutes = 0;
  const std::string_view zone = text.substr(at);
  if (zone == "Z" || zone.empty()) {
    offsetMinutes = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const int hours = Digits(zone, 1, 2);
    const int minutes = Digits(zone, 4, 2);
    if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) return std::nullopt;
    offsetMinutes = hours * 60 + minutes;
    // The sign applies to hours and minutes together: "-05:30" is -330. The range is checked after
    // the offset, so 1970-01-01T00:30:00+01:00 gives nothing.
    if (zone[0] == '-') offsetMinutes = -offsetMinutes;
  } else {
    return std::nullopt;
  }
  // Local time minus its offset from UTC.
  return WithinReadableRange(*wallClock + ms - offsetMinutes * 60000);
}

}  // namespace orvilex
