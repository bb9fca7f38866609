// Conversion of telemetry payload bytes into engineering values. Expected
// values are the exact doubles of the calibration formulas evaluated in their
// written operand order; every comparison is exact.

#include "decoding/field_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "decoding/frame_buffer.h"
#include "support/kiss_log_writer.h"

namespace orvilex {
namespace {

using testing::ByteString;
using testing::KissLogWriter;
using testing::TelemetryExtras;

// Builds one telemetry frame straight from the writer's content, so no byte stuffing takes part
// and bytes such as C0 or DB reach the converter unchanged. The buffer starts with the command
// byte, so the converter has to find the payload behind the AX.25 header just as it does in a
// decoded log. Some tests pass an empty count list and still read the status and time fields, so
// the payload has to keep its full layout when counts are missing.
FrameBuffer FrameOf(const std::vector<std::uint16_t>& counts, const TelemetryExtras& extras = {}) {
  testing::Ax25Frame ax;
  ax.Info = KissLogWriter::TelemetryPayload(counts, extras);
  const ByteString content = KissLogWriter::Ax25Content(ax);
  FrameBuffer frame;
  frame.Assign(content.data(), static_cast<int>(content.size()));
  return frame;
}

std::vector<double> Convert(const FrameBuffer& frame) {
  // The filler is a value that no test expects, so a field that ConvertFields leaves unwritten
  // fails its comparison instead of passing as a plausible zero. ConvertFields gets only a bare
  // pointer, so the vector must already hold kFieldCount entries.
  std::vector<double> values(kFieldCount, -12345.0);
  ConvertFields(frame, values.data());
  return values;
}

// Exact comparison that shows all digits when it fails.
::testing::AssertionResult SameDouble(double expected, double actual) {
  // Comparing bytes is stricter than ==: 0.0 and -0.0 differ here, and a NaN matches a NaN with
  // the same bits. An expected 0.0 therefore also pins the sign of the zero.
  if (std::memcmp(&expected, &actual, sizeof expected) == 0) return ::testing::AssertionSuccess();
  char text[128];
  // 17 significant digits are enough to tell any two different finite doubles apart, so a mismatch
  // in the last bit still prints as two different numbers.
  std::snprintf(text, sizeof text, "expected %.17g, got %.17g", expected, actual);
  return ::testing::AssertionFailure() << text;
}

// Elements are counted from 1, so index 0 of each array is only padding. The arguments after the
// array are its length, the first and the last element, and whether the result is unsigned. A last
// element of 0 or -1 means up to the length: with a, both 0 and 2 give 0x34 + 0x12 * 256 = 4660,
// while 1 stops after 0x34 = 52.
TEST(BytesToNumberTest, SumsLittleEndianElements) {
  const std::uint8_t a[] = {0, 0x34, 0x12};
  EXPECT_EQ(BytesToNumber(a, 2, 1, 0, true), 4660.0);
  EXPECT_EQ(BytesToNumber(a, 2, 1, 2, true), 4660.0);
  EXPECT_EQ(BytesToNumber(a, 2, 1, 1, true), 52.0);

  const std::uint8_t b[] = {0, 0x01, 0x02, 0x03};
  EXPECT_EQ(BytesToNumber(b, 3, 2, 3, true), 770.0);  // 2 + 3 * 256
  EXPECT_EQ(BytesToNumber(b, 3, 1, -1, true), 197121.0);

  // Signed: the last element above 127 counts as (element - 256).
  const std::uint8_t c[] = {0, 0x01, 0xFF};
  // 1 + (255 - 256) * 256 = -255, against 1 + 255 * 256 = 65281 when the same bytes are read as
  // unsigned. Only the last element carries the sign; the lower ones always add their full value.
  EXPECT_EQ(BytesToNumber(c, 2, 1, 0, false), -255.0);
  EXPECT_EQ(BytesToNumber(c, 2, 1, 0, true), 65281.0);
  const std::uint8_t d[] = {0, 0xFF, 0xFF};
  EXPECT_EQ(BytesToNumber(d, 2, 1, 0, false), -1.0);
  const std::uint8_t e[] = {0, 0xFF, 0x7F};
  // 127 is the largest last element that stays positive: 255 + 127 * 256 = 32767.
  EXPECT_EQ(BytesToNumber(e, 2, 1, 0, false), 32767.0);
}

TEST(FrameReadersTest, BigEndianAtFramePositions) {
  // Frame positions count from 1, so the 9 sits at position 1 and a read at position 2 starts with
  // 0x12. The read at position 6 ends exactly on the last byte of the frame, and its four FF bytes
  // must give 4294967295, not -1.
  const std::uint8_t content[] = {9, 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF};
  FrameBuffer frame;
  frame.Assign(content, sizeof content);
  EXPECT_EQ(ReadU16BE(frame, 2), 4660.0);
  EXPECT_EQ(ReadU16BE(frame, 4), 43981.0);
  EXPECT_EQ(ReadU32BE(frame, 2), 305441741.0);
  EXPECT_EQ(ReadU32BE(frame, 6), 4294967295.0);
}

// The field is the index into the output of ConvertFields. The raw count is stored as an int but
// narrowed to 16 bits when the frame is built, so a new row must stay within 0..65535.
struct FormulaCase {
  int field;
  int raw;
  double expected;
};

// Every formula kind at the raw counts 0, 4095, 4096 and 65535. All counts
// of the frame hold the raw count, except the magnetometer reference (field
// 48), which holds 2048 (2.5 V) unless it is the field under test.
const FormulaCase kFormulaCases[] = {
    // raw 0
    {0, 0, 0.0},
    {14, 0, 0.0},
    {15, 0, 0.0},
    {16, 0, 0.0},
    {17, 0, 101.68},
    {44, 0, 98.686},
    {45, 0, 0.0},
    {46, 0, 0.0},
    {47, 0, 0.0},
    {48, 0, 0.0},
    {49, 0, -250.0},
    {50, 0, -250.0},
    {51, 0, -250.0},
    {52, 0, -2.199149539333806},
    {53, 0, 2.2029357149173223},
    {54, 0, -2.2101973390481295},
    {55, 0, 0.0},
    {56, 0, 0.0},
    {79, 0, 0.0},
    // raw 4095
    {0, 4095, 555.419921875},
    {14, 4095, 555.419921875},
    {15, 4095, 9997.55859375},
    {16, 4095, 4.998779296875},
    {17, 4095, -86.12585895478722},
    {44, 4095, -88.1681760727763},
    {45, 4095, 20684.608813476563},
    {46, 4095, 206.8494873046875},
    {47, 4095, 4095.0},
    {48, 4095, 4.998779296875},
    {49, 4095, 249.8779296875},
    {50, 4095, 249.8779296875},
    {51, 4095, 249.8779296875},
    {52, 4095, 2.229251680434975},
    {53, 4095, -2.2172422821425415},
    {54, 4095, 2.2533969969416914},
    {55, 4095, 4095.0},
    {56, 4095, 4.998779296875},
    {79, 4095, 4.998779296875},
    // raw 4096: V = 5 exactly
    {0, 4096, 555.5555555555555},
    {14, 4096, 555.5555555555555},
    {15, 4096, 10000.0},
    {16, 4096, 5.0},
    {17, 4096, -86.16999999999996},
    {44, 4096, -88.21399999999997},
    {45, 4096, 20689.66},
    {46, 4096, 206.9},
    {47, 4096, 4096.0},
    {48, 4096, 5.0},
    {49, 4096, 250.0},
    {50, 4096, 250.0},
    {51, 4096, 250.0},
    {52, 4096, 2.230333097094259},
    {53, 4096, -2.218321690688832},
    {54, 4096, 2.254487007768551},
    {55, 4096, 4096.0},
    {56, 4096, 5.0},
    {79, 4096, 5.0},
    // raw 65535
    {0, 65535, 8888.753255208334},
    {14, 65535, 8888.753255208334},
    {15, 65535, 159997.55859375},
    {16, 65535, 79.998779296875},
    {17, 65535, -1211.9274946969745},
    {44, 65535, -3082.4623533188696},
    {45, 65535, 331029.50881347654},
    {46, 65535, 3310.3494873046875},
    {47, 65535, 65535.0},
    {48, 65535, 79.998779296875},
    {49, 65535, 7749.8779296875},
    {50, 65535, 7749.8779296875},
    {51, 65535, 7749.8779296875},
    {52, 65535, 68.67149122685595},
    {53, 65535, -68.53610336623485},
    {54, 65535, 69.22366219919189},
    {55, 65535, 65535.0},
    {56, 65535, 79.998779296875},
    {79, 65535, 79.998779296875},
};

TEST(ConvertFieldsTest, EveryFormulaAtTheEdgeCounts) {
  for (const FormulaCase& c : kFormulaCases) {
    std::vector<std::uint16_t> counts(80, static_cast<std::uint16_t>(c.raw));
    // Fields 49 to 51 depend on this count as well as their own. With the reference at 2.5 V, raw
    // 4096 gives (5 - 2.5) * 100 = 250 and raw 0 gives -250; a reference equal to the raw count
    // would turn every such row into 0.
    if (c.field != 48) counts[48] = 2048;
    const std::vector<double> values = Convert(FrameOf(counts));
    EXPECT_TRUE(SameDouble(c.expected, values[c.field]))
        << "field " << c.field << ", raw " << c.raw;
  }
}

TEST(ConvertFieldsTest, FormulaKindsCoverTheirWholeRanges) {
  // Each field of a range uses its range's formula: one count per field.
  std::vector<std::uint16_t> counts(80, 4096);
  counts[48] = 2048;
  const std::vector<double> v = Convert(FrameOf(counts));
  // These three ranges are the ones whose inner fields the formula table skips. The fields between
  // them have their own rows there or in the temperature table, so the tests together reach all 80
  // counts.
  for (int i = 0; i <= 14; ++i) EXPECT_TRUE(SameDouble(555.5555555555555, v[i])) << i;
  for (int i = 49; i <= 51; ++i) EXPECT_TRUE(SameDouble(250.0, v[i])) << i;
  for (int i = 56; i <= 79; ++i) EXPECT_TRUE(SameDouble(5.0, v[i])) << i;
}

struct TemperatureCase {
  int field;
  double atRaw0, atRaw2048, atRaw65535;
};

// T = A * V^2 - (B * 5 * R) / 4096 + C: raw 0 gives C, the other two counts
// pin A and B.
const TemperatureCase kTemperatureCases[] = {
    {17, 101.68, 5.992500000000021, -1211.9274946969745},
    {18, 99.226, 1.7041249999999906, 560.2025499331056},
    {19, 98.469, 2.787124999999989, 1062.2308857331573},
    {20, 97.993, 2.87362499999999, -400.75947741565136},
    {21, 98.771, 1.3203749999999985, -302.2256839171943},
    {22, 99.769, 4.182750000000013, -1110.1616587353342},
    {23, 103.46, 3.083750000000009, -416.57446712642883},
    {24, 100.84, 3.1168750000000074, -549.4290912015737},
    {25, 98.91, 2.523124999999993, -948.7860932604966},
    {26, 100.19, 4.246875000000003, -1537.1675838841493},
    {27, 97.608, 2.071125000000009, -925.3684313958581},
    {28, 99.7, 2.698750000000004, -1177.8292756840588},
    {29, 106.55, 4.981875000000002, 10190.346101837604},
    {30, 100.05, 2.4212500000000006, 1845.306669871509},
    {31, 108.37, 14.685000000000002, 3092.0702529025075},
    {32, 95.367, 5.3444999999999965, -2333.9630401747227},
    {33, 98.819, 2.7746250000000003, -1872.8482678016126},
    {34, 101.98, 3.3106250000000017, 1686.8411193038523},
    {35, 99.713, 3.5304999999999893, -1157.8164832050797},
    {36, 99.257, 3.6413749999999965, -1068.8349709809127},
    {37, 100.56, 3.9756249999999937, -980.7351508842412},
    {38, 100.05, 4.571250000000006, -560.857630039751},
    {39, 98.665, 3.2062500000000114, -869.1131037464738},
    {40, 96.654, 1.9014999999999844, -2419.555730100632},
    {41, 98.533, 3.6586250000000007, -1929.931916750044},
    {42, 98.005, 3.4581249999999812, -2706.115698188991},
    {43, 98.922, 2.260124999999988, -1121.248883338899},
    {44, 98.686, 5.434750000000008, -3082.4623533188696},
};

TEST(ConvertFieldsTest, TheTwentyEightTemperatureCalibrations) {
  for (int raw : {0, 2048, 65535}) {
    const std::vector<double> v =
        Convert(FrameOf(std::vector<std::uint16_t>(80, static_cast<std::uint16_t>(raw))));
    for (const TemperatureCase& c : kTemperatureCases) {
      // Any raw count other than 0 and 2048 falls through to the 65535 column, so another count in
      // the loop needs its own column and its own branch here.
      const double expected = raw == 0 ? c.atRaw0 : raw == 2048 ? c.atRaw2048 : c.atRaw65535;
      EXPECT_TRUE(SameDouble(expected, v[c.field])) << "field " << c.field << ", raw " << raw;
    }
  }
}

TEST(ConvertFieldsTest, MagnetometerSubtractsTheReferenceOfTheSameFrame) {
  std::vector<std::uint16_t> counts(80, 0);
  counts[48] = 1000;  // 1.220703125 V
  counts[49] = 1100;
  counts[50] = 900;
  counts[51] = 1000;
  const std::vector<double> v = Convert(FrameOf(counts));
  EXPECT_TRUE(SameDouble(1.220703125, v[48]));
  // 100 counts above the reference are 100 * 5 / 4096 = 0.1220703125 V, times 100. Field 50 lies
  // equally far below and must give the same size with a minus sign.
  EXPECT_TRUE(SameDouble(12.20703125, v[49]));
  EXPECT_TRUE(SameDouble(-12.20703125, v[50]));
  EXPECT_TRUE(SameDouble(0.0, v[51]));
}

TEST(ConvertFieldsTest, StatusFlagsUseBitZeroOnly) {
  TelemetryExtras extras;
  // 0xFE sets every bit except bit 0 and must read as 0, while 0x03 and 0xFF must give 1 and not
  // the value of the byte.
  extras.Status = {0x01, 0xFE, 0x03, 0x00, 0xFF};
  const std::vector<double> v = Convert(FrameOf({}, extras));
  EXPECT_EQ(v[80], 1.0);
  EXPECT_EQ(v[81], 0.0);
  EXPECT_EQ(v[82], 1.0);
  EXPECT_EQ(v[83], 0.0);
  EXPECT_EQ(v[84], 1.0);
}

TEST(ConvertFieldsTest, SatelliteTimeInTenthsOfASecond) {
  struct Case {
    std::uint32_t tenths;
    double seconds;
  };
  // The last two values have the top bit set, so a signed 32-bit read would turn them negative.
  // 0xC0DBDCDD is 3235634397 tenths and also consists of the KISS special byte values, which must
  // count as plain data at this stage.
  const Case cases[] = {{0, 0.0},
                        {501, 50.1},  // bytes 00 00 01 F5
                        {7540, 754.0},
                        {0xC0DBDCDD, 323563439.7},
                        {0xFFFFFFFF, 429496729.5}};
  for (const Case& c : cases) {
    TelemetryExtras extras;
    extras.SatelliteTime = c.tenths;
    const std::vector<double> v = Convert(FrameOf({}, extras));
    EXPECT_TRUE(SameDouble(c.seconds, v[85])) << c.tenths;
  }
}

TEST(ConvertFieldsTest, FillsEveryValue) {
  std::array<double, kFieldCount> values;
  // None of the values checked below is -1, so an entry that was left alone shows up. The checks
  // take the first field, a temperature and the last field.
  values.fill(-1);
  ConvertFields(FrameOf(std::vector<std::uint16_t>(80, 4096)), values.data());
  EXPECT_TRUE(SameDouble(555.5555555555555, values[0]));
  EXPECT_TRUE(SameDouble(-86.16999999999996, values[17]));
  EXPECT_TRUE(SameDouble(0.0, values[85]));
}

}  // namespace
}  // namespace orvilex

namespace orvilex {
namespace {

// Every way of computing a value gives the same bits: all 86 at once, one
// field, one field's column over many payloads.
TEST(ConvertPayloadTest, OneFieldAndColumnsAgreeWithAllFieldsBitForBit) {
  // The fixed seed gives the same payloads on every run, so a reported field and record can be
  // reproduced.
  std::mt19937 random(11);
  constexpr std::size_t kRecords = 3000;
  // A payload takes 80 * 2 + 5 + 4 = 169 bytes, so 7 filler bytes follow each one. Column code
  // that steps by the payload length instead of the stride drifts off from the second record on.
  constexpr std::size_t kStride = 176;
  std::vector<std::uint8_t> payloads(kRecords * kStride);
  for (std::size_t k = 0; k < payloads.size(); ++k) {
    // Edge counts (0, 0xFFFF, 0x8000) as often as random ones.
    switch (random() % 4) {
      case 0: payloads[k] = 0x00; break;
      case 1: payloads[k] = 0xFF; break;
      // The stride is even, so every count starts at an even k, and 0x80 followed by 0x00 makes
      // 0x8000. Each byte draws its own case, so mixed counts such as 0x00FF occur too.
      case 2: payloads[k] = static_cast<std::uint8_t>(k % 2 ? 0x00 : 0x80); break;
      default: payloads[k] = static_cast<std::uint8_t>(random()); break;
    }
  }
  // One row of kFieldCount doubles per record; field f of record k is at k * kFieldCount + f.
  std::vector<double> all(kRecords * kFieldCount);
  for (std::size_t k = 0; k < kRecords; ++k) {
    ConvertPayload(payloads.data() + k * kStride, all.data() + k * kFieldCount);
  }
  std::vector<double> column(kRecords);
  for (int field = 0; field < kFieldCount; ++field) {
    // The same column buffer serves every field, so each call must overwrite all kRecords entries;
    // a skipped one would still hold the previous field's value.
    ConvertPayloadColumn(payloads.data(), kStride, kRecords, field, column.data());
    for (std::size_t k = 0; k < kRecords; ++k) {
      const double expected = all[k * kFieldCount + static_cast<std::size_t>(field)];
      ASSERT_TRUE(SameDouble(expected, column[k])) << "field " << field << " record " << k;
      ASSERT_TRUE(SameDouble(expected, ConvertPayloadField(payloads.data() + k * kStride, field)))
          << "field " << field << " record " << k;
    }
  }
  // The valid fields are 0 to 85. The index just past either end must give 0.0 rather than read
  // outside the payload.
  EXPECT_EQ(ConvertPayloadField(payloads.data(), 86), 0.0);
  EXPECT_EQ(ConvertPayloadField(payloads.data(), -1), 0.0);
}

}  // namespace
}  // namespace orvilex
