#include "decoding/field_conversion.h"

#include <cstring>

namespace orvilex {
namespace {

// Fields 17..44 in order.
const TemperatureCoefficients kTemperature[28] = {
    {0.282, 38.98, 101.68},    {0.5777, 40.453, 99.226}, {0.6493, 39.896, 98.469},
    {0.4105, 39.074, 97.993},  {0.4383, 40.076, 98.771}, {0.2982, 38.98, 99.769},
    {0.4342, 41.236, 103.46},  {0.3995, 40.088, 100.84}, {0.3285, 39.376, 98.91},
    {0.2311, 38.955, 100.19},  {0.3281, 39.035, 97.608}, {0.2946, 39.537, 99.7},
    {2.1507, 46.004, 106.55},  {0.7854, 41.015, 100.05}, {0.9648, 39.886, 108.37},
    {0.0728, 36.191, 95.367},  {0.1777, 38.862, 98.819}, {0.7649, 41.38, 101.98},
    {0.2936, 39.207, 99.713},  {0.3051, 39.009, 99.257}, {0.3241, 39.444, 100.56},
    {0.3862, 39.157, 100.05},  {0.3366, 39.025, 98.665}, {0.0832, 38.109, 96.654},
    {0.1625, 38.356, 98.533},  {0.0357, 37.908, 98.005}, {0.3021, 39.42, 98.922},
    {-0.0318, 37.221, 98.686},
};

// The count scaled to volts.
inline double Volts(double r) { return 5 * r / 4096; }

}  // namespace

const TemperatureCoefficients& TemperatureCoefficientsOf(int field) {
  static const TemperatureCoefficients kNone{0, 0, 0};
  if (field < 17 || field > 44) return kNone;
  return kTemperature[field - 17];
}

double BytesToNumber(const std::uint8_t* bytes, int size, int first, int last, bool isUnsigned) {
  if (last <= 0) last = size;
  if (first < 1) first = 1;
  if (last > size) last = size;
  double sum = 0;
  double weight = 1;
  for (int k = first; k <= last; ++k) {
    double element = bytes[k];
    if (!isUnsigned && k == last && bytes[k] > 127) element = element - 256;
    sum += element * weight;
    weight *= 256;
  }
  return sum;
}

double ReadU16BE(const FrameBuffer& frame, int p) {
  const std::uint8_t reversed[3] = {0, frame.At(p + 1), frame.At(p)};
  return BytesToNumber(reversed, 2, 1, 0, true);
}

double ReadU32BE(const FrameBuffer& frame, int p) {
  const std::uint8_t reversed[5] = {0, frame.At(p + 3), frame.At(p + 2), frame.At(p + 1),
                                    frame.At(p)};
  return BytesToNumber(reversed, 4, 1, 0, true);
}

namespace {

// Raw count i of a payload: the big-endian u16 at offset 2i, exactly as
// ReadU16BE gives it (a sum of whole numbers, so the order does not matter).
inline double Count(const std::uint8_t* payload, int i) {
  return static_cast<double>(payload[2 * i] * 256 + payload[2 * i + 1]);
}

inline double Temperature(const std::uint8_t* payload, int i) {
  const double r = Count(payload, i);
  const double v = Volts(r);
  const TemperatureCoefficients& c = kTemperature[i - 17];
  return c.A * (v * v) - (c.B * 5 * r) / 4096 + c.C;
}

inline double SatelliteTime(const std::uint8_t* payload) {
  const std::uint32_t t = (std::uint32_t{payload[165]} << 24) |
                          (std::uint32_t{payload[166]} << 16) | (std::uint32_t{payload[167]} << 8) |
                          payload[168];
  return static_cast<double>(t) / 10;
}

// Field i of a payload. Every formula is written in the order of its
// definition, so a value is the same bits whichever function computes it.
inline double Field(const std::uint8_t* payload, int i) {
  if (i <= 14) return (5 * Count(payload, i)) / (4096 * 9.0) * 1000;
  if (i == 15) return (5 * Count(payload, 15)) / (4096 * 0.5) * 1000;
  if (i == 16) return Volts(Count(payload, 16));
  if (i <= 44) return Temperature(payload, i);
  switch (i) {
    case 45: return 20689.66 * Count(payload, 45) / 4096;
    case 46: return 206.9 * Count(payload, 46) / 4096;
    case 47: return Count(payload, 47);
    case 48: return Volts(Count(payload, 48));
    case 49:
    case 50:
    case 51: return 100 * (Volts(Count(payload, i)) - Volts(Count(payload, 48)));
    case 52: return (Volts(Count(payload, 52)) - 2.4824) / 1.1288;
    case 53: return -(Volts(Count(payload, 53)) - 2.4913) / 1.1309;
    case 54: return (Volts(Count(payload, 54)) - 2.4752) / 1.1199;
    case 55: return Count(payload, 55);
    default: break;
  }
  if (i <= 79) return Volts(Count(payload, i));
  if (i <= 84) return payload[160 + (i - 80)] & 1;
  return SatelliteTime(payload);
}

}  // namespace

void ConvertPayload(const std::uint8_t* payload, double* values) {
  for (int i = 0; i <= 14; ++i) values[i] = (5 * Count(payload, i)) / (4096 * 9.0) * 1000;
  values[15] = (5 * Count(payload, 15)) / (4096 * 0.5) * 1000;
  values[16] = Volts(Count(payload, 16));
  for (int i = 17; i <= 44; ++i) values[i] = Temperature(payload, i);
  values[45] = 20689.66 * Count(payload, 45) / 4096;
  values[46] = 206.9 * Count(payload, 46) / 4096;
  values[47] = Count(payload, 47);
  const double m = Volts(Count(payload, 48));  // magnetometer reference of this frame
  values[48] = m;
  for (int i = 49; i <= 51; ++i) values[i] = 100 * (Volts(Count(payload, i)) - m);
  values[52] = (Volts(Count(payload, 52)) - 2.4824) / 1.1288;
  values[53] = -(Volts(Count(payload, 53)) - 2.4913) / 1.1309;
  values[54] = (Volts(Count(payload, 54)) - 2.4752) / 1.1199;
  values[55] = Count(payload, 55);
  for (int i = 56; i <= 79; ++i) values[i] = Volts(Count(payload, i));
  for (int i = 80; i <= 84; ++i) values[i] = payload[160 + (i - 80)] & 1;
  values[85] = SatelliteTime(payload);
}

double ConvertPayloadField(const std::uint8_t* payload, int field) {
  if (field < 0 || field >= kFieldCount) return 0;
  return Field(payload, field);
}

void ConvertPayloadColumn(const std::uint8_t* payloads, std::size_t stride, std::size_t count,
                          int field, double* out) {
  if (field < 0 || field >= kFieldCount) return;
  // The field is the same for every record: the compiler keeps the choice
  // of formula out of the loop.
  switch (field) {
    case 85:
      for (std::size_t k = 0; k < count; ++k) out[k] = SatelliteTime(payloads + k * stride);
      return;
    default:
      for (std::size_t k = 0; k < count; ++k) out[k] = Field(payloads + k * stride, field);
      return;
  }
}

void ConvertFields(const FrameBuffer& frame, double* values) {
  // The payload, positions 18..186; positions beyond the frame's length read as 0.
  std::uint8_t payload[kTelemetryPayloadBytes];
  const int length = frame.Length();
  if (length >= 17 + kTelemetryPayloadBytes) {
    std::memcpy(payload, frame.Data() + 17, kTelemetryPayloadBytes);
  } else {
    for (int k = 0; k < kTelemetryPayloadBytes; ++k) payload[k] = frame.At(18 + k);
  }
  ConvertPayload(payload, values);
}

}  // namespace orvilex
