#pragma once
// The benchmark log: a long recorded pass of the satellite, every telemetry
// frame after its own time-stamp frame, as a ground station writes it.
//
// The raw counts drift slowly with a little noise, so the low bytes take
// every value and FEND / FESC bytes in the payload get escaped as in a real
// log. Deterministic: the same count always gives the same bytes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/kiss_log_writer.h"

namespace orvilex::bench {

class BenchLogGenerator {
 public:
  // Appends frame pair i (time-stamp frame, then telemetry frame) to log.
  void AppendPair(std::uint64_t i, testing::KissLogWriter& log) {
    // Time-stamp frame: one frame every 10 s from 2014-09-08 10:00:00 UTC.
    const std::uint64_t ms = kStartMs + 10000 * i;
    const std::uint64_t s = ms / 1000;
    unsigned year, month, day;
    CivilDate(s / 86400, &year, &month, &day);
    const unsigned hh = static_cast<unsigned>(s % 86400 / 3600);
    const unsigned mm = static_cast<unsigned>(s % 3600 / 60);
    const unsigned ss = static_cast<unsigned>(s % 60);
    // The numbers are drawn last to first, so the log has the same bytes
    // whatever order a compiler evaluates function arguments in.
    const unsigned number3 = Next() % 9000;
    const unsigned number2 = Next() % 90;
    const unsigned fraction1 = Next() % 10;
    const unsigned number1 = Next() % 360;
    char text[96];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u UTC;%u.%u;%u;%u", year,
                  month, day, hh, mm, ss, static_cast<unsigned>(ms % 1000), number1, fraction1,
                  number2, number3);
    log.TimeStampText(text);

    // Telemetry frame of ZU1VOD-1 to CQ.
    for (int f = 0; f < 80; ++f) {
      int& level = levels_[f];
      level += static_cast<int>(Next() % 33) - 16;
      if (level < 0) level = -level;
      if (level > 4095) level = 8190 - level;
      raw_[f] = static_cast<std::uint16_t>(level);
    }
    testing::TelemetryExtras extras;
    for (int f = 0; f < 5; ++f) extras.Status[f] = static_cast<std::uint8_t>((Next() >> 7) & 1);
    extras.SatelliteTime = static_cast<std::uint32_t>(7540 + 100 * i);
    log.Telemetry(raw_, extras);
  }

 private:
  // 2014-09-08 10:00:00.120 UTC in milliseconds since 1970-01-01 UTC.
  static constexpr std::uint64_t kStartMs = 1410170400120ull;

  // Year, month and day of a day number since 1970-01-01.
  static void CivilDate(std::uint64_t days, unsigned* year, unsigned* month, unsigned* day) {
    const std::uint64_t z = days + 719468;
    const std::uint64_t era = z / 146097;
    const std::uint64_t doe = z - era * 146097;
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<unsigned>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
  }

  std::uint32_t Next() {  // xorshift32
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

  std::uint32_t state_ = 2463534242u;
  int levels_[80] = {2048, 1200, 3100, 400,  2600, 1800, 900,  3500, 2200, 1500, 2900, 700,
                     3300, 1100, 2500, 1900, 2700, 1600, 1700, 1650, 1720, 1690, 1710, 1680,
                     1730, 1660, 1700, 1640, 1750, 1670, 1690, 1705, 1715, 1685, 1695, 1725,
                     1655, 1735, 1645, 1700, 1710, 1690, 1680, 1720, 1700, 3000, 2000, 100,
                     2048, 2100, 2000, 2150, 2030, 2040, 2020, 4000, 300,  600,  900,  1200,
                     1500, 1800, 2100, 2400, 2700, 3000, 3300, 3600, 3900, 200,  500,  800,
                     1100, 1400, 1700, 2000, 2300, 2600, 2900, 3200};
  std::vector<std::uint16_t> raw_ = std::vector<std::uint16_t>(80);
};

// Writes a log of `pairs` frame pairs to path; returns the number of bytes
// written, or 0 when the file could not be written.
inline std::uint64_t WriteBenchLog(const std::string& path, std::uint64_t pairs) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  BenchLogGenerator generator;
  testing::KissLogWriter log;
  std::uint64_t total = 0;
  bool ok = true;
  for (std::uint64_t i = 0; i < pairs && ok; ++i) {
    generator.AppendPair(i, log);
    if (log.Size() >= (1 << 20) - 1024 || i + 1 == pairs) {
      ok = std::fwrite(log.Bytes().data(), 1, log.Size(), file) == log.Size();
      total += log.Size();
      log.Clear();
    }
  }
  if (std::fclose(file) != 0) ok = false;
  return ok ? total : 0;
}

}  // namespace orvilex::bench
