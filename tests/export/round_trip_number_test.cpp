// Number texts of the data table and the line protocol: shortest text that
// reads back as the same double, "." always, ".0" on whole numbers, nothing
// for values that are not finite; the per-column cache gives the same texts.

#include "export/round_trip_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace orvilex {
namespace {

std::string Text(double value) {
  char buffer[kMaxRoundTripNumberLength];
  return std::string(buffer, RoundTripNumberTo(value, buffer));
}

TEST(RoundTripNumberTest, Texts) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-754.0, "-754.0"},
      {0.1, "0.1"},
      {2.5, "2.5"},
      {1.0 / 3, "0.3333333333333333"},
      {555.5555555555555, "555.5555555555555"},
      {429496729.5, "429496729.5"},
      {123456789012.0, "123456789012.0"},
      {1e20, "1e+20"},
      {1e-4, "1e-04"},
      {-1.5e-7, "-1.5e-07"},
      {5e-324, "5e-324"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {-DBL_MAX, "-1.7976931348623157e+308"},
      {-1.2345678901234568e+21, "-1234567890123456774144.0"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {-std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
      {-std::numeric_limits<double>::infinity(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.text;
}

TEST(RoundTripNumberTest, EveryTextReadsBackAsTheSameDouble) {
  std::mt19937_64 random(20140908);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = Text(value);
    ASSERT_LE(text.size(), kMaxRoundTripNumberLength);
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    const double back = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
  }
}

TEST(RoundTripNumberTest, CacheGivesTheSameTextsAsTheDirectForm) {
  // Few distinct values per column, as telemetry has, plus values that fall
  // into the same slot, so that hits, misses and replaced slots all happen.
  for (const int slotBits : {RoundTripNumberCache::kSlotBits, 8}) {
    RoundTripNumberCache cache(3, slotBits);
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
      const int column = static_cast<int>(random() % 3);
      double value;
      switch (random() % 4) {
        case 0: value = (random() % 300) * 0.0012207031250; break;
        case 1: value = -static_cast<double>(random() % 50); break;
        case 2: value = (random() % 100000) / 7.0; break;
        default: value = (random() % 2) ? std::nan("") : -0.0; break;
      }
      char buffer[kMaxRoundTripNumberLength];
      const std::string cached(buffer, cache.Format(column, value, buffer));
      ASSERT_EQ(cached, Text(value)) << slotBits << " bits: " << column << " " << value;
    }
  }
}

}  // namespace
}  // namespace orvilex
