#pragma once
// Reading raw counts from a telemetry frame and converting them into
// engineering units.

#include <cstddef>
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

// The telemetry payload: frame positions 18..186.
constexpr int kTelemetryPayloadBytes = 169;

// Fills values[0..85] from the frame (payload at positions 18..186).
void ConvertFields(const FrameBuffer& frame, double* values);
// The same from the payload's 169 bytes.
void ConvertPayload(const std::uint8_t* payload, double* values);
// One field of a payload (0 outside 0..85); the same bits as ConvertPayload.
double ConvertPayloadField(const std::uint8_t* payload, int field);
// One field of count payloads that lie stride bytes apart, into out[0..count).
void ConvertPayloadColumn(const std::uint8_t* payloads, std::size_t stride, std::size_t count,
                          int field, double* out);

// Temperature coefficients A, B, C of fields 17..44.
struct TemperatureCoefficients {
  double A, B, C;
};
const TemperatureCoefficients& TemperatureCoefficientsOf(int field);

}  // namespace orvilex
