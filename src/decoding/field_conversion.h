#pragma once
// Reading raw counts from a telemetry frame and converting them into
// engineering units.

#include <cstdint>

#include "decoding/frame_buffer.h"
#include "decoding/telemetry_record.h"

namespace orvilex {

// Sums element k * 256^(k - first) for k = first..last of the 1-based array
// bytes[1..size] (bytes[0] is unused). A last of 0 or less means size. When
// isUnsigned is false and the last element is above 127 it counts as
// (element - 256).
double BytesToNumber(const std::uint8_t* bytes, int size, int first, int last, bool isUnsigned);

double ReadU16BE(const FrameBuffer& frame, int p);
double ReadU32BE(const FrameBuffer& frame, int p);

// Fills values[0..85] from the frame (payload at positions 18..186).
void ConvertFields(const FrameBuffer& frame, double* values);

// Temperature coefficients A, B, C of fields 17..44.
struct TemperatureCoefficients {
  double A, B, C;
};
const TemperatureCoefficients& TemperatureCoefficientsOf(int field);

}  // namespace orvilex
