#include "decoding/field_conversion.h"

namespace orvilex {
namespace {

// Fields 17..44 in order.
const TemperatureCoefficients kTemperature[28] = {
    {0.282, 38.98, 101.68},   {0.5777, 40.453, 99.226}, {0.6493, 39.896, 98.469},
    {0.4105, 39.074, 97.993}, {0.4383, 40.076, 98.771}, {0.2982, 38.98, 99.769},
    {0.4342, 41.236, 103.46}, {0.3995, 40.088, 100.84}, {0.3285, 39.376, 98.91},
    {0.2311, 38.955, 100.19}, {0.3281, 39.035, 97.608}, {0.2946, 39.537, 99.7},
    {2.1507, 46.004, 106.55}, {0.7854, 41.015, 100.05}, {0.9648, 39.886, 108.37},
    {0.0728, 36.191, 95.367}, {0.1777, 38.862, 98.819}, {0.7649, 41.38, 101.98},
    {0.2936, 39.207, 99.713}, {0.3051, 39.009, 99.257}, {0.3241, 39.444, 100.56},
    {0.3862, 39.157, 100.05}, {0.3366, 39.025, 98.665}, {0.0832, 38.109, 96.654},
    {0.1625, 38.356, 98.533}, {0.0357, 37.908, 98.005}, {0.3021, 39.42, 98.922},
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

void ConvertFields(const FrameBuffer& frame, double* values) {
  // Raw count of field i; positions beyond the frame's length read as 0.
  auto count = [&frame](int i) { return ReadU16BE(frame, 18 + 2 * i); };

  for (int i = 0; i <= 14; ++i) values[i] = (5 * count(i)) / (4096 * 9.0) * 1000;
  values[15] = (5 * count(15)) / (4096 * 0.5) * 1000;
  values[16] = Volts(count(16));
  for (int i = 17; i <= 44; ++i) {
    const double r = count(i);
    const double v = Volts(r);
    const TemperatureCoefficients& c = kTemperature[i - 17];
    values[i] = c.A * (v * v) - (c.B * 5 * r) / 4096 + c.C;
  }
  values[45] = 20689.66 * count(45) / 4096;
  values[46] = 206.9 * count(46) / 4096;
  values[47] = count(47);
  const double m = Volts(count(48));  // magnetometer reference of this frame
  values[48] = m;
  for (int i = 49; i <= 51; ++i) values[i] = 100 * (Volts(count(i)) - m);
  values[52] = (Volts(count(52)) - 2.4824) / 1.1288;
  values[53] = -(Volts(count(53)) - 2.4913) / 1.1309;
  values[54] = (Volts(count(54)) - 2.4752) / 1.1199;
  values[55] = count(55);
  for (int i = 56; i <= 79; ++i) values[i] = Volts(count(i));
  for (int i = 80; i <= 84; ++i) values[i] = frame.At(178 + (i - 80)) & 1;
  values[85] = ReadU32BE(frame, 183) / 10;
}

}  // namespace orvilex
