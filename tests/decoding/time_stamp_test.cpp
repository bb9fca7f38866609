/*
 * Checks the conversions between time-stamp text, milliseconds since 1970 and calendar fields,
 * mostly from tables of input and expected result. The parsers follow different rules:
 * ParseReceptionTime needs the UTC ending and accepts 1969, ParseTableTime takes no zone, and
 * ParseIsoTime takes an optional Z or offset; the last two refuse 1969. FormatUtcMilliseconds
 * serves as the inverse through which ISO results and day counts are compared. ApplyTimeStampFrame
 * is tested on one state that carries over from call to call, so its steps depend on their order.
 */
#include "decoding/time_stamp.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace orvilex {
namespace {

// The longest numeric prefix counts, and an exponent without digits is dropped: "1e+" gives 1.
// Zero also stands for no usable number, so a caller cannot tell "abc" from "0". Words such as inf
// and the overflowing 1e400 give 0 too, never a value that is not finite.
TEST(LeadingNumberTest, NumbersAtTheStartOfAPart) {
  struct Case {
    const char* part;
    double value;
  };
  const Case cases[] = {
      {"12", 12},      {"  \t-3.25 m", -3.25},
      {"+7", 7},       {".5", 0.5},
      {"-.5", -0.5},   {"5.", 5},
      {"1.e2", 100},   {"1e5", 1e5},
      {"1E-2x", 0.01}, {"1e", 1},
      {"1e+", 1},      {"2.5e", 2.5},
      {"0x1A", 0},     {"12abc", 12},
      {"", 0},         {"abc", 0},
      {".", 0},        {".e5", 0},
      {"- 5", 0},      {"--5", 0},
      {"inf", 0},      {"-infinity", 0},
      {"nan", 0},      {"1e400", 0},
      {"-1e400", 0},   {" 3;4", 3},
      {"007", 7},      {"1,5", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.part), c.value) << '"' << c.part << '"';
  // -0.0 compares equal to 0.0, so the table above could not show a lost minus sign.
  EXPECT_TRUE(std::signbit(LeadingNumber("-0")));
}

// The argument is unsigned, so the range starts at 1970; at its far end the year simply grows past
// four digits. 951868799999 is one millisecond before 2000-03-01 (day 11017) and so must land on
// the leap day.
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

// The fraction is read by place value: ".1" is 100 ms and ".12" is 120 ms. Times before 1970 come
// out negative, so -1000 is a result here and not an error mark.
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
    // Reading an empty optional is undefined, so a failure has to end the test before the next
    // line.
    ASSERT_TRUE(ms.has_value()) << c.text;
    EXPECT_EQ(*ms, c.ms) << c.text;
  }
  // What the decoder writes for a binary time stamp reads back.
  EXPECT_EQ(ParseReceptionTime(FormatUtcMilliseconds(1410177667250ULL)), 1410177667250LL);
}

// The whole text has to match, so anything after a ';' must be cut off beforehand. Values out of
// range are refused, not carried over: 24:00:00 does not become the next day.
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
  // 2000-01-01 is day 10957 (30 * 365 + 7 leap days); 31 + 29 more days give 11017.
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_TRUE(IsCivilDate(2000, 2, 29));
  // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 is.
  EXPECT_FALSE(IsCivilDate(1900, 2, 29));
  EXPECT_TRUE(IsCivilDate(2024, 2, 29));
  EXPECT_FALSE(IsCivilDate(2023, 2, 29));
  EXPECT_FALSE(IsCivilDate(2014, 4, 31));
  EXPECT_TRUE(IsCivilDate(2014, 12, 31));
  // Every day of four centuries formats back to the date it was made from.
  for (std::int64_t day = DaysFromCivil(1970, 1, 1); day < DaysFromCivil(2370, 1, 1); day += 1) {
    // Days start at 0, so the unsigned cast loses nothing, and the years 1970 to 2369 have four
    // digits, which keeps month and day at offsets 5 and 8. The Gregorian calendar repeats after
    // 400 years.
    const std::string text = FormatUtcMilliseconds(static_cast<std::uint64_t>(day) * 86400000);
    const std::int64_t year = std::stoll(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    const int dayOfMonth = std::stoi(text.substr(8, 2));
    ASSERT_TRUE(IsCivilDate(year, month, dayOfMonth)) << text;
    ASSERT_EQ(DaysFromCivil(year, month, dayOfMonth), day) << text;
  }
}

// One state passes through all the steps. Numbers goes from 1, 2.5, -3 to 7, 2.5, -3 and then to
// 1, 2, 3, so moving a frame changes what later checks must expect.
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
  // The bytes form 0x0000014854B4C0DB, which is 1410170405083 ms. The length 8 is passed because a
  // plain C string would end at the first zero byte.
  EXPECT_EQ(state.Text, "2014-09-08 10:00:05.083 UTC");
  EXPECT_EQ(state.Numbers[0], 1);

  // Any other text without "UTC" empties the text and keeps the numbers.
  ApplyTimeStampFrame("no time here", state);
  EXPECT_EQ(state.Text, "");
  EXPECT_EQ(state.Numbers[1], 2);
}

}  // namespace
}  // namespace orvilex

namespace orvilex {
namespace {

TEST(ParseTableTimeTest, ReadableAndUnreadableTimes) {
  struct Case {
    const char* text;
    std::int64_t ms;  // -1: cannot be read
  };
  const Case cases[] = {
      {"1970-01-01 00:00:00", 0},
      {"2014-09-08 10:21:33", 1410171693000LL},
      {"2000-02-29 23:59:59", 951868799000LL},
      {"9999-12-31 23:59:59", 253402300799000LL},
      {"1969-12-31 23:59:59", -1},
      {"2014-02-30 10:00:00", -1},
      {"2014-09-08 25:00:00", -1},
      {"2014-09-08 24:00:00", -1},
      {"2014-09-08 10:60:00", -1},
      {"2014-09-08 10:00:60", -1},
      {"2014-09-08T10:21:33", -1},
      {"2014-09-08 10:21:33.5", -1},
      {"2014-09-08 10:21:3", -1},
      {"2014-09-08 10:21:33 ", -1},
      {"2014-09-08 1\xD9\xA3:21:33", -1},  // an Arabic-Indic digit is not ASCII
      {"", -1},
  };
  for (const Case& c : cases) {
    const auto ms = ParseTableTime(c.text);
    // A negative mark cannot hide a real result, because a time before 1970 is itself expected to
    // be refused.
    if (c.ms < 0) {
      EXPECT_FALSE(ms.has_value()) << c.text;
    } else {
      ASSERT_TRUE(ms.has_value()) << c.text;
      EXPECT_EQ(*ms, c.ms) << c.text;
    }
  }
}

// The offset is subtracted to reach UTC: 12:21:33 at +02:00 is 10:21:33. The range 1970 to 9999
// applies to the result, not to the written date: 1970-01-01T00:59:59.999+01:00 is one millisecond
// too early.
TEST(ParseIsoTimeTest, FractionsOffsetsAndRange) {
  struct Case {
    const char* text;
    const char* utc;  // nullptr: cannot be read
  };
  const Case cases[] = {
      {"2014-09-08T10:21:33Z", "2014-09-08 10:21:33.000 UTC"},
      {"2014-09-08T10:21:33", "2014-09-08 10:21:33.000 UTC"},
      {"2014-09-08T10:21:33.1Z", "2014-09-08 10:21:33.100 UTC"},
      {"2014-09-08T10:21:33.123456Z", "2014-09-08 10:21:33.123 UTC"},
      // Cut, not rounded: .9999 stays within the second.
      {"2014-09-08T23:59:59.9999Z", "2014-09-08 23:59:59.999 UTC"},
      {"2014-09-08T12:21:33.120+02:00", "2014-09-08 10:21:33.120 UTC"},
      {"2014-09-08T04:51:33-05:30", "2014-09-08 10:21:33.000 UTC"},
      {"2014-09-08T01:00:00+02:00", "2014-09-07 23:00:00.000 UTC"},
      {"2000-02-28T23:30:00-00:45", "2000-02-29 00:15:00.000 UTC"},
      {"1970-01-01T01:00:00+01:00", "1970-01-01 00:00:00.000 UTC"},
      {"9999-12-31T23:59:59.999999Z", "9999-12-31 23:59:59.999 UTC"},
      {"1970-01-01T00:59:59.999+01:00", nullptr},
      {"9999-12-31T23:59:59-00:01", nullptr},
      {"1969-12-31T23:59:59Z", nullptr},
      {"2014-02-30T10:00:00Z", nullptr},
      {"2014-09-08T25:00:00Z", nullptr},
      {"2014-09-08T10:21:60Z", nullptr},
      {"2014-09-08T10:21:33+24:00", nullptr},
      {"2014-09-08T10:21:33+02:60", nullptr},
      {"2014-09-08T10:21:33+0200", nullptr},
      {"2014-09-08T10:21:33+02", nullptr},
      {"2014-09-08T10:21:33.Z", nullptr},
      {"2014-09-08T10:21:33z", nullptr},
      {"2014-09-08t10:21:33Z", nullptr},
      {"2014-09-08 10:21:33Z", nullptr},
      {"2014-09-08T10:21:33Z ", nullptr},
      {" 2014-09-08T10:21:33Z", nullptr},
      {"2014-09-08T10:21:33UTC", nullptr},
      {"2014-09-08T10:21:33.1\xD9\xA3Z", nullptr},
      {"+2014-09-08T10:21:33Z", nullptr},
  };
  for (const Case& c : cases) {
    const auto ms = ParseIsoTime(c.text);
    if (!c.utc) {
      EXPECT_FALSE(ms.has_value()) << c.text;
    } else {
      ASSERT_TRUE(ms.has_value()) << c.text;
      // The readable cases are all at or after 1970; a negative result would wrap to a huge number
      // here and fail the comparison.
      EXPECT_EQ(FormatUtcMilliseconds(static_cast<std::uint64_t>(*ms)), c.utc) << c.text;
    }
  }
}

}  // namespace
}  // namespace orvilex

namespace orvilex {
namespace {

// Days have to round down, not towards zero: -1 ms lies in day -1 with 86399999 ms left over,
// which is 23:59:59.999. -86400000 is the edge where day -1 begins with nothing left over.
TEST(CivilFromMillisecondsTest, BeforeAndAfter1970) {
  struct Case {
    std::int64_t ms;
    CivilTime t;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59, 999}},
      {-86400000, {1969, 12, 31, 0, 0, 0, 0}},
      {951868799999LL, {2000, 2, 29, 23, 59, 59, 999}},
      {-62135596800000LL, {1, 1, 1, 0, 0, 0, 0}},
      {253402300799999LL, {9999, 12, 31, 23, 59, 59, 999}},
  };
  for (const Case& c : cases) {
    const CivilTime t = CivilFromMilliseconds(c.ms);
    EXPECT_EQ(t.Year, c.t.Year) << c.ms;
    EXPECT_EQ(t.Month, c.t.Month) << c.ms;
    EXPECT_EQ(t.Day, c.t.Day) << c.ms;
    EXPECT_EQ(t.Hour, c.t.Hour) << c.ms;
    EXPECT_EQ(t.Minute, c.t.Minute) << c.ms;
    EXPECT_EQ(t.Second, c.t.Second) << c.ms;
    EXPECT_EQ(t.Millisecond, c.t.Millisecond) << c.ms;
  }
}

}  // namespace
}  // namespace orvilex
