#pragma once
// One decoded telemetry frame of the satellite.

#include <array>
#include <string>

namespace orvilex {

// Number of housekeeping quantities in every telemetry frame (field index 0..85).
constexpr int kFieldCount = 86;

struct TelemetryRecord {
  std::string Timestamp;   // time-stamp text in force when the frame was decoded; may be empty
  double StampValue1 = 0;  // the three numbers that came with that time stamp
  double StampValue2 = 0;
  double StampValue3 = 0;
  std::array<double, kFieldCount> Values{};  // engineering values by field index
};

}  // namespace orvilex
