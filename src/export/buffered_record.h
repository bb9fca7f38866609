#pragma once
// A decoded record kept for a moment by a writer that formats a block of
// records at a time (see round_trip_number.h): the decoder's time-stamp
// state changes with the next frame, so its texts are copied.

#include <array>
#include <string>

#include "decoding/telemetry_record.h"

namespace orvilex {

struct BufferedRecord {
  std::string Timestamp;
  std::array<double, 3> Stamps{};
  std::array<double, kFieldCount> Values{};
};

}  // namespace orvilex
