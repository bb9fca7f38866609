// ISO 8601 texts of reception times, and that they name the same instant as
// the time-stamp text they come from.

#include "export/iso_time.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "decoding/time_stamp.h"

namespace orvilex {
namespace {

TEST(IsoTimeTest, Texts) {
  // Years 0000 to 9999 take four digits; one millisecond beyond either end the year becomes a sign
  // and six digits. The -1 case needs rounding down, to the last millisecond of 1969, not towards
  // zero.
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1410171693120, "2014-09-08T10:21:33.120Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {1456790399999, "2016-02-29T23:59:59.999Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {-62167219200000, "0000-01-01T00:00:00.000Z"},
      {-62167219200001, "-000001-12-31T23:59:59.999Z"},
      {253402300800000, "+010000-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoUtc(c.ms), c.text) << c.ms;
}

// "2014-09-08T10:21:33.120Z" -> "2014-09-08 10:21:33.120 UTC"
std::string AsTimeStampText(std::string iso) {
  // Index 10 is the T only while the year has four digits, so a signed six-digit year must not be
  // passed in.
  iso[10] = ' ';
  iso.pop_back();
  return iso + " UTC";
}

TEST(IsoTimeTest, NamesTheInstantOfTheTimeStampText) {
  std::mt19937_64 random(42);
  for (int i = 0; i < 100000; ++i) {
    // The largest possible sum, 253370678399999, still falls in year 9998, so the texts keep
    // four-digit years and one length.
    const std::int64_t ms =
        static_cast<std::int64_t>(random() % 315537897600000ull) - 62167219200000;
    const std::string iso = IsoUtc(ms);
    ASSERT_EQ(iso.size(), kIsoUtcLength) << iso;
    ASSERT_EQ(ParseReceptionTime(AsTimeStampText(iso)), ms) << iso;
  }
}

}  // namespace
}  // namespace orvilex
