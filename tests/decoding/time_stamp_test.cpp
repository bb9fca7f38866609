#include "decoding/time_stamp.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace orvilex {
namespace {

TEST(LeadingNumberTest, NumbersAtTheStartOfAPart) {
  struct Case {
    const char* part;
    double value;
  };
  const Case cases[] = {
      {"12", 12},          {"  \t-3.25 m", -3.25}, {"+7", 7},         {".5", 0.5},
      {"-.5", -0.5},       {"5.", 5},              {"1.e2", 100},     {"1e5", 1e5},
      {"1E-2x", 0.01},     {"1e", 1},              {"1e+", 1},        {"2.5e", 2.5},
      {"0x1A", 0},         {"12abc", 12},          {"", 0},           {"abc", 0},
      {".", 0},            {".e5", 0},             {"- 5", 0},        {"--5", 0},
      {"inf", 0},          {"-infinity", 0},       {"nan", 0},        {"1e400", 0},
      {"-1e400", 0},       {" 3;4", 3},            {"007", 7},        {"1,5", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.part), c.value) << '"' << c.part << '"';
  EXPECT_TRUE(std::signbit(LeadingNumber("-0")));
}

TEST(FormatUtcMillisecondsTest, CivilDatesOverTheWholeRange) {
  struct Case {
    std::uint64_t ms;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01 00:00:00.000 UTC"},
      {1, "1970-01-01 00:00:00.001 UTC"},
      {951868799999ULL, "2000-02-29 23:59:59.999 UTC"},
      {1410177667250ULL, "2014-09-08 12:01:07.250 UTC"},
      {253402300799999ULL, "9999-12-31 23:59:59.999 UTC"},
      {253402300800000ULL, "10000-01-01 00:00:00.000 UTC"},
      {std::numeric_limits<std::uint64_t>::max(), "584556019-04-03 14:25:51.615 UTC"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatUtcMilliseconds(c.ms), c.text) << c.ms;
}

TEST(ParseReceptionTimeTest, TextsThatNameATime) {
  struct Case {
    const char* text;
    std::int64_t ms;
  };
  const Case cases[] = {
      {"1970-01-01 00:00:00 UTC", 0},
      {"2014-09-08 10:21:33.120 UTC", 1410171693120LL},
      {"2014-09-08 10:21:33.1 UTC", 1410171693100LL},
      {"2014-09-08 10:21:33.12 UTC", 1410171693120LL},
      {"2000-02-29 23:59:59.999 UTC", 951868799999LL},
      {"9999-12-31 23:59:59.999 UTC", 253402300799999LL},
      {"1969-12-31 23:59:59 UTC", -1000},
  };
  for (const Case& c : cases) {
    const auto ms = ParseReceptionTime(c.text);
    ASSERT_TRUE(ms.has_value()) << c.text;
    EXPECT_EQ(*ms, c.ms) << c.text;
  }
  // What the decoder writes for a binary time stamp reads back.
  EXPECT_EQ(ParseReceptionTime(FormatUtcMilliseconds(1410177667250ULL)), 1410177667250LL);
}

TEST(ParseReceptionTimeTest, TextsThatOnlyLookLikeATime) {
  const char* const texts[] = {
      "",
      "2014-09-08 25:61:00 UTC",
      "2014-02-30 10:00:00 UTC",
      "2013-02-29 10:00:00 UTC",
      "2014-13-01 10:00:00 UTC",
      "2014-00-10 10:00:00 UTC",
      "2014-09-00 10:00:00 UTC",
      "2014-09-08 24:00:00 UTC",
      "2014-09-08 10:60:00 UTC",
      "2014-09-08 10:21:60 UTC",
      "2014-09-08 10:21:33.1234 UTC",
      "2014-09-08 10:21:33. UTC",
      "2014-09-08 10:21:33.120 UTC;1",
      "2014-09-08 10:21:33.120 utc",
      "2014-09-08 10:21:33.120UTC",
      "2014-09-08T10:21:33.120 UTC",
      "2014-9-08 10:21:33 UTC",
      "Mon 2014-09-08 10:21:33 UTC",
      "2014-09-08 10:21:33.120 UTC ",
      "20a4-09-08 10:21:33 UTC",
  };
  for (const char* text : texts) EXPECT_FALSE(ParseReceptionTime(text).has_value()) << text;
}

TEST(CivilDateTest, DaysAndValidity) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(1969, 12, 31), -1);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_TRUE(IsCivilDate(2000, 2, 29));
  EXPECT_FALSE(IsCivilDate(1900, 2, 29));
  EXPECT_TRUE(IsCivilDate(2024, 2, 29));
  EXPECT_FALSE(IsCivilDate(2023, 2, 29));
  EXPECT_FALSE(IsCivilDate(2014, 4, 31));
  EXPECT_TRUE(IsCivilDate(2014, 12, 31));
  // Every day of four centuries formats back to the date it was made from.
  for (std::int64_t day = DaysFromCivil(1970, 1, 1); day < DaysFromCivil(2370, 1, 1); day += 1) {
    const std::string text = FormatUtcMilliseconds(static_cast<std::uint64_t>(day) * 86400000);
    const std::int64_t year = std::stoll(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int dayOfMonth = std::stoi(text.substr(8, 2));
    ASSERT_TRUE(IsCivilDate(year, month, dayOfMonth)) << text;
    ASSERT_EQ(DaysFromCivil(year, month, dayOfMonth), day) << text;
  }
}

TEST(ApplyTimeStampFrameTest, TextNumbersAndBinaryStamps) {
  TimeStampState state;
  ApplyTimeStampFrame("2014-09-08 10:21:33.120 UTC;1;2.5;-3", state);
  EXPECT_EQ(state.Text, "2014-09-08 10:21:33.120 UTC");
  EXPECT_EQ(state.Numbers[0], 1);
  EXPECT_EQ(state.Numbers[1], 2.5);
  EXPECT_EQ(state.Numbers[2], -3);

  // Parts that are not there leave their numbers; a fifth part is ignored.
  ApplyTimeStampFrame("B UTC;7", state);
  EXPECT_EQ(state.Text, "B UTC");
  EXPECT_EQ(state.Numbers[0], 7);
  EXPECT_EQ(state.Numbers[1], 2.5);
  ApplyTimeStampFrame("C UTC;1;2;3;4", state);
  EXPECT_EQ(state.Numbers[2], 3);

  // Eight bytes without "UTC": big-endian milliseconds; numbers stay.
  ApplyTimeStampFrame(std::string("\x00\x00\x01\x48\x54\xB4\xC0\xDB", 8), state);
  EXPECT_EQ(state.Text, "2014-09-08 10:00:05.083 UTC");
  EXPECT_EQ(state.Numbers[0], 1);

  // Any other text without "UTC" empties the text and keeps the numbers.
  ApplyTimeStampFrame("no time here", state);
  EXPECT_EQ(state.Text, "");
  EXPECT_EQ(state.Numbers[1], 2);
}

}  // namespace
}  // namespace orvilex
