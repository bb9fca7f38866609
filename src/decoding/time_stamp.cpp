#include "decoding/time_stamp.h"

namespace orvilex {
namespace {

bool Digits(std::string_view t, std::size_t at, std::size_t n, int* out) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  *out = v;
  return true;
}

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::int64_t> ParseReceptionTime(std::string_view t) {
  if (t.size() < 23 || t.substr(t.size() - 4) != " UTC") return std::nullopt;
  int y, mo, d, h, mi, s, f = 0;
  if (!Digits(t, 0, 4, &y) || t[4] != '-' || !Digits(t, 5, 2, &mo) || t[7] != '-' ||
      !Digits(t, 8, 2, &d) || t[10] != ' ' || !Digits(t, 11, 2, &h) || t[13] != ':' ||
      !Digits(t, 14, 2, &mi) || t[16] != ':' || !Digits(t, 17, 2, &s)) {
    return std::nullopt;
  }
  const std::size_t rest = t.size() - 4 - 19;
  if (rest != 0) {
    if (rest < 2 || rest > 4 || t[19] != '.' || !Digits(t, 20, rest - 1, &f)) return std::nullopt;
    for (std::size_t k = rest - 1; k < 3; ++k) f *= 10;
  }
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap) || h > 23 || mi > 59 ||
      s > 59) {
    return std::nullopt;
  }
  return ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + s * 1000 + f;
}

}  // namespace orvilex
