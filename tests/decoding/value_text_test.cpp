// The "0.00" number text, flag texts, elapsed time and padding.

#include "decoding/value_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace orvilex {
namespace {

TEST(FormatNumberTest, TwoDecimalsCorrectlyRounded) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.00"},
      {-2.2, "-2.20"},
      {12345.678, "12345.68"},
      {555.5555555555555, "555.56"},
      {-86.16999999999996, "-86.17"},
      // Exact binary halves of the last digit go to the even digit.
      {0.125, "0.12"},
      {0.375, "0.38"},
      {0.625, "0.62"},
      {-0.125, "-0.12"},
      {-0.375, "-0.38"},
      {4503599627370495.5, "4503599627370495.50"},
      // Decimal "halves" that are not halves in binary round by the binary value.
      {0.005, "0.01"},  // 0.005000000000000000104...
      {0.015, "0.01"},  // 0.01499999999999999944...
      {0.045, "0.04"},
      {2.675, "2.67"},
      {1.005, "1.00"},
      {0.995, "0.99"},
      {0.9951, "1.00"},
      {-0.005, "-0.01"},
      // Large values: every integer digit, no exponent, no thousands separator.
      {999999999999999.9, "999999999999999.88"},
      {1e15, "1000000000000000.00"},
      {1e20, "100000000000000000000.00"},
      {-1e20, "-100000000000000000000.00"},
      {5e-324, "0.00"},
      {1e-20, "0.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(FormatNumberTest, ValuesThatRoundToZeroHaveNoMinusSign) {
  for (double v : {-0.0, -0.001, -0.004999, -1e-300, -5e-324}) {
    EXPECT_EQ(FormatNumber(v), "0.00") << v;
  }
}

TEST(FormatNumberTest, DecimalSeparatorIsTheGivenOne) {
  EXPECT_EQ(FormatNumber(0.125, ','), "0,12");
  EXPECT_EQ(FormatNumber(-2.2, ','), "-2,20");
  EXPECT_EQ(FormatNumber(-0.001, ','), "0,00");
  EXPECT_EQ(FormatNumber(1e20, ','), "100000000000000000000,00");
  char out[48];
  const std::size_t n = FormatNumberTo(-1234.567, ',', out);
  EXPECT_EQ(std::string(out, n), "-1234,57");
}

// The definition of the text: C's printf "%.2f" of the binary value, with
// "-0.00" written as "0.00".
std::string Reference(double v, char separator) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  std::string text = buffer;
  if (text == "-0.00") text = "0.00";
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos) text[dot] = separator;
  return text;
}

TEST(FormatNumberTest, AgreesWithPrintfOverManyDoubles) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  std::mt19937_64 random(20140908);
  int mismatches = 0;
  auto check = [&](double v) {
    const char separator = (random() & 1) ? ',' : '.';
    const std::string expected = Reference(v, separator);
    const std::string actual = FormatNumber(v, separator);
    if (actual != expected && ++mismatches <= 20) {
      char shown[64];
      std::snprintf(shown, sizeof shown, "%.17g", v);
      ADD_FAILURE() << shown << ": expected " << expected << ", got " << actual;
    }
  };
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  std::uniform_int_distribution<std::int64_t> thousandths(-100000000, 100000000);
  std::uniform_int_distribution<std::int64_t> eighths(-8000000, 8000000);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 200000; ++i) {
    check(wide(random));
    // Decimal numbers with three places: many near-halves of the last digit.
    check(static_cast<double>(thousandths(random)) / 1000);
    // Exact binary halves (x.125, x.375, ...) and exact hundredths neighbours.
    check(static_cast<double>(eighths(random)) / 8);
    // Any magnitude up to 1e30.
    check(wide(random) * std::pow(10.0, exponent(random)) / 1e6);
    // Random bit patterns of moderate size.
    std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v) && std::fabs(v) < 1e30) check(v);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FormatNumberTest, HugeValuesKeepAllTheirDigits) {
  // printf writes every integer digit; the text must not be cut.
  const double huge[] = {1e36, -1e38, 1.7976931348623157e308, -1e300};
  for (double v : huge) EXPECT_EQ(FormatNumber(v), Reference(v, '.')) << v;
  EXPECT_EQ(FormatNumber(1e36), "1000000000000000042420637374017961984.00");
}

TEST(ValueTextTest, ByDisplayKind) {
  struct Case {
    int field;
    double value;
    const char* text;  // nullptr: no text
  };
  const Case cases[] = {
      {0, 0.0, "0.00"},
      {17, -2.2, "-2.20"},
      {79, 4.998779296875, "5.00"},
      {80, 0, "OFF"},
      {80, 1, "ON"},
      {81, 1, "ON"},
      {81, 0.5, nullptr},
      {80, 2, nullptr},
      {82, 0, "STOP"},
      {82, 1, "ACT"},
      {83, 1, "ACT"},
      {84, 0, "STOP"},
      {84, -1, nullptr},
      {85, 754, "754 -> 0d 00:12:34"},
      {85, 0, "0 -> 0d 00:00:00"},
      {85, 50.1, "50 -> 0d 00:00:50"},
      {85, 12.5, "12 -> 0d 00:00:12"},  // a tie goes to the even integer
      {85, 13.5, "14 -> 0d 00:00:14"},
      {85, 86399.6, "86400 -> 1d 00:00:00"},
      {85, 429496729.5, "429496730 -> 4971d 00:38:50"},  // the largest satellite time
  };
  for (const Case& c : cases) {
    const std::optional<std::string> text = ValueText(c.field, c.value);
    if (c.text) {
      ASSERT_TRUE(text.has_value()) << c.field << " " << c.value;
      EXPECT_EQ(*text, c.text) << c.field << " " << c.value;
    } else {
      EXPECT_FALSE(text.has_value()) << c.field << " " << c.value << " gave " << *text;
    }
  }
}

TEST(ValueTextTest, NumberFieldsUseTheSeparator) {
  EXPECT_EQ(ValueText(45, 101.125, ','), "101,12");
  EXPECT_EQ(ValueText(85, 754, ','), "754 -> 0d 00:12:34");
}

TEST(FormatElapsedTest, DaysAndClock) {
  EXPECT_EQ(FormatElapsed(0), "0d 00:00:00");
  EXPECT_EQ(FormatElapsed(754), "0d 00:12:34");
  EXPECT_EQ(FormatElapsed(59), "0d 00:00:59");
  EXPECT_EQ(FormatElapsed(3600), "0d 01:00:00");
  EXPECT_EQ(FormatElapsed(86399), "0d 23:59:59");
  EXPECT_EQ(FormatElapsed(86400), "1d 00:00:00");
  EXPECT_EQ(FormatElapsed(1258562), "14d 13:36:02");
  EXPECT_EQ(FormatElapsed(2147483647), "24855d 03:14:07");
  // Below zero the same floor arithmetic applies.
  EXPECT_EQ(FormatElapsed(-1), "-1d 23:59:59");
}

TEST(PadRightTest, PadsAndNeverCuts) {
  EXPECT_EQ(PadRight("abc", 6), "abc   ");
  EXPECT_EQ(PadRight("", 3), "   ");
  EXPECT_EQ(PadRight("abc", 3), "abc");
  EXPECT_EQ(PadRight("abc", 0), "abc");
  const std::string forty(40, 'x');
  EXPECT_EQ(PadRight(forty, 32), forty);
  EXPECT_EQ(PadRight("Bus current ", 14), "Bus current   ");
  EXPECT_EQ(PadRight("\xB5T", 4), "\xB5T  ");  // one byte per character
}

TEST(LocaleDecimalSeparatorTest, PointInTheCLocale) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  EXPECT_EQ(LocaleDecimalSeparator(), '.');
}

}  // namespace
}  // namespace orvilex
