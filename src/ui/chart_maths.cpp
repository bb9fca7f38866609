/*
 * Turns data ranges and pixel sizes into axis ticks, label texts and per-column summaries for a
 * chart. FitValueAxis picks a round step and has TickText word each tick; for time, TimeTickStep
 * gives the step that FirstTimeTick and TimeTickText then need. Rows map to pixels by integer
 * arithmetic on their centres, and AggregateColumns uses the same mapping to reduce rows to one
 * span per column, while AggregateTimeColumns places records by their time through TimeColumn. The
 * functions share no mutable state; results go back by value or into the caller's vectors, which
 * are refilled on each call.
 */
#include "ui/chart_maths.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "decoding/time_stamp.h"
#include "ui/windows1252.h"

namespace orvilex {
namespace {

constexpr int kMaxTickTexts = 64;  // safety bound for the value axis

// Integer division drops the fraction towards zero, which already rounds a negative quotient up;
// only a non-negative one needs b - 1 added. CeilDiv(7, 2) is 4 and CeilDiv(-7, 2) is -3.
long long CeilDiv(long long a, long long b) {  // b > 0
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

int FloorLog10(long double value) {  // value > 0
  int exponent = static_cast<int>(std::floor(std::log10(value)));
  // log10 may land a hair off at exact powers of ten.
  const long double power = std::pow(10.0L, exponent);
  // At most one of the two corrections applies. If log10(1000) came out just below 3, exponent
  // would be 2 and power 100; 100 * 10 <= 1000 then raises it to 3.
  if (power > value) --exponent;
  if (power * 10 <= value) ++exponent;
  return exponent;
}

// Fixed-point text with `decimals` digits after the point, the integer part
// grouped by threes with a blank when it has five digits or more.
QString Fixed(long double value, int decimals, char separator) {
  // TickText passes a negative count for steps of 10 and more; the clamp turns it into no
  // decimals.
  QString text = QString::number(static_cast<double>(value), 'f', std::clamp(decimals, 0, 17));
  const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
  qsizetype point = text.indexOf(QLatin1Char('.'));
  if (point < 0) point = text.size();
  if (point - start >= 5) {
    // Blanks go in from the right, so the positions still to come stay valid: 1234567 becomes
    // "1234 567", then "1 234 567". Starting from start keeps a minus sign from counting as a
    // digit.
    for (qsizetype at = point - 3; at > start; at -= 3) text.insert(at, QLatin1Char(' '));
  }
  if (separator != '.') text.replace(QLatin1Char('.'), QLatin1Char(separator));
  return text;
}

QString Superscript(int number) {
  static const char16_t kDigits[] = u"\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079";
  QString text;
  if (number < 0) text += QChar(0x207B);
  const QString digits = QString::number(std::abs(number));
  for (const QChar digit : digits) text += QChar(kDigits[digit.unicode() - '0']);
  return text;
}

}  // namespace

QString RowLabel(const std::string& timestamp, int recordNumber) {
  // In "12:34:56.789 UTC" the match is at 13, so the five characters from 0 are taken: "12:34".
  const std::string::size_type at = timestamp.find("UTC");
  // at is 0-based, so a 1-based position of 14 or later is at >= 13.
  if (at != std::string::npos && at >= 13) return FromWindows1252(timestamp.substr(at - 13, 5));
  return QString::number(recordNumber);
}

int LabelStepFor(long long rowCount) {
  if (rowCount <= 40) return 1;
  const long long quotient = rowCount / 40;
  // Doubling the remainder compares it with one half without fractions. 110 rows give 2 remainder
  // 30, and 60 > 40 rounds up to 3; 100 rows tie at 2.5 and stay at the even 2, while 140 tie at
  // 3.5 and go to 4.
  const long long twiceRemainder = 2 * (rowCount % 40);
  if (twiceRemainder > 40) return static_cast<int>(quotient + 1);
  if (twiceRemainder == 40) return static_cast<int>(quotient % 2 == 0 ? quotient : quotient + 1);
  return static_cast<int>(quotient);
}

CategoryLabelFit FitCategoryLabels(long long rows, int step, int plotWidth, int extent,
                                   int thickness) {
  // Every k-th row; when even those would touch, upright text; when that
  // still does not fit, every 2k-th, 3k-th, ... row.
  CategoryLabelFit fit;
  fit.every = std::max(1, step);
  if (rows <= 0) return fit;
  const double rowWidth = static_cast<double>(std::max(1, plotWidth)) / static_cast<double>(rows);
  // Both layouts are tried at each multiple before the spacing grows, so upright labels win over
  // lying ones that would need a wider spacing. With 100 rows on 400 pixels, step 2, extent 40 and
  // thickness 10, a spacing of 8 fits neither; at every = 4 the spacing is 16, too little for 46
  // but enough for 12, so the labels stand upright. The loop ends at the latest when every reaches
  // rows, where a single label is left.
  for (long long every = fit.every;; every += fit.every) {
    const double spacing = static_cast<double>(every) * rowWidth;
    if (extent + 6 <= spacing || every >= rows) {
      fit.every = static_cast<int>(std::min<long long>(every, std::max<long long>(rows, 1)));
      fit.rotated = false;
      return fit;
    }
    if (thickness + 2 <= spacing) {
      fit.every = static_cast<int>(every);
      fit.rotated = true;
      return fit;
    }
  }
}

QString TickText(long double value, int exponent, long double maxAbs, char separator) {
  // Plain digits while they stay short.
  if (maxAbs < 1e12L && exponent >= -6) return Fixed(value, -exponent, separator);
  if (value == 0) return QStringLiteral("0");

  // Taken from the largest value of the axis, not from this tick, so that all ticks other than 0
  // share one prefix or power.
  const int magnitude = maxAbs > 0 ? FloorLog10(maxAbs) : 0;
  if (magnitude >= -30 && magnitude < 33) {
    static const char16_t* const kPrefixes[] = {u"q", u"r",      u"y", u"z", u"a", u"f", u"p",
                                                u"n", u"\u00B5", u"m", u"",  u"k", u"M", u"G",
                                                u"T", u"P",      u"E", u"Z", u"Y", u"R", u"Q"};
    // Rounded down, not towards zero: magnitude -7 gives group -3 and power -9, which keeps the
    // largest mantissa at 1 or more. The range check above holds group within -10..10, the ends of
    // kPrefixes.
    const int group = static_cast<int>(std::floor(magnitude / 3.0));
    const int power = 3 * group;
    const long double mantissa = value / std::pow(10.0L, power);
    // With steps of 5 * 10^11 and a maxAbs of 2 * 10^12, power is 12 and one decimal remains, so
    // 1.5 * 10^12 reads "1.5T".
    return Fixed(mantissa, power - exponent, separator) + QString::fromUtf16(kPrefixes[group + 10]);
  }
  // Beyond the prefixes: m×10ⁿ.
  const long double mantissa = value / std::pow(10.0L, magnitude);
  return Fixed(mantissa, magnitude - exponent, separator) + QString::fromUtf16(u"\u00D710") +
         Superscript(magnitude);
}

// Chooses the smallest round step that divides the range into few enough parts, then widens both
// ends to whole steps. For 3..97 with maxIntervals 5, raw is 18.8 and power 10; a step of 10 would
// need 9.4 parts, 20 needs 4.7, so the axis runs 0..100 with ticks every 20.
ValueAxis FitValueAxis(double dataLow, double dataHigh, bool fromZero, int maxIntervals,
                       char separator) {
  ValueAxis axis;
  long double low = dataLow;
  long double high = dataHigh;
  if (fromZero) {
    low = std::min(low, 0.0L);
    high = std::max(high, 0.0L);
  }
  if (!(high > low)) {  // every value the same
    // A flat range is opened by a tenth of its value on both sides, 50 becoming 45..55; around
    // zero that would be nothing, so it becomes -1..1.
    long double pad = std::fabs(low) * 0.1L;
    if (!(pad > 0)) pad = 1;
    low -= pad;
    high += pad;
  }
  maxIntervals = std::max(1, maxIntervals);

  // Round-number steps of 1, 2 or 5 times a power of ten. Long double keeps
  // spans like -DBL_MAX..DBL_MAX finite.
  const long double span = high - low;
  const long double raw = span / maxIntervals;
  int exponent = FloorLog10(raw);
  long double power = std::pow(10.0L, exponent);
  long double step = power;
  for (const int mult : {1, 2, 5, 10}) {
    step = mult * power;
    if (span / step <= maxIntervals + 1e-9L) break;
  }
  // Without this, exponent would be one too low and the tick texts would carry a needless decimal:
  // a step reached as 10 * 0.01 is 0.1 and needs one digit, not two.
  if (step >= 10 * power) {  // 10 * 10^e: move to the next power
    ++exponent;
    power *= 10;
  }
  long double niceLow = std::floor(low / step) * step;
  long double niceHigh = std::ceil(high / step) * step;
  // Rounding outwards can pass the range of double, and the ends must still convert to finite
  // doubles.
  niceLow = std::max(niceLow, static_cast<long double>(-DBL_MAX));
  niceHigh = std::min(niceHigh, static_cast<long double>(DBL_MAX));
  if (!(niceHigh > niceLow)) {
    niceLow = low;
    niceHigh = high;
  }
  axis.low = niceLow;
  axis.high = niceHigh;

  const long double maxAbs = std::max(std::fabs(niceLow), std::fabs(niceHigh));
  const long double first = std::ceil(niceLow / step);
  for (int j = 0; j < kMaxTickTexts; ++j) {
    // Multiplied out afresh for each j, so that rounding errors do not add up along the axis.
    long double tick = (first + j) * step;
    if (tick > niceHigh + step * 1e-6L) break;
    if (tick < niceLow - step * 1e-6L) continue;
    // A rounding remainder near zero would otherwise miss the zero case in TickText and could
    // print as a tiny or negative number.
    if (std::fabs(tick) < step * 1e-6L) tick = 0;
    // Steps finer than the doubles near the values collapse; keep one of each.
    if (!axis.ticks.empty() &&
        static_cast<double>(tick) <= static_cast<double>(axis.ticks.back())) {
      continue;
    }
    const QString text = TickText(tick, exponent, maxAbs, separator);
    // A tick that reads like the one before it is dropped along with its text, so ticks and
    // tickTexts keep matching indices.
    if (!axis.tickTexts.isEmpty() && axis.tickTexts.back() == text) continue;
    axis.ticks.push_back(tick);
    axis.tickTexts.push_back(text);
  }
  return axis;
}

int ColumnOfRow(long long row, long long count, int width) {
  const long long w = std::max(1, width);
  const long long n = std::max<long long>(1, count);
  // The centre (row + 0.5) * w / n, doubled above and below to stay in integers. For 10 rows on 5
  // columns, row 3 gives 7 * 5 / 20 = 1.
  return static_cast<int>(((2 * row + 1) * w) / (2 * n));
}

long long FirstRowOfColumn(long long column, long long count, int width) {
  const long long w = std::max(1, width);
  // Solves the centre formula of ColumnOfRow for the row and rounds up. For 10 rows on 5 columns,
  // column 1 starts at 15 / 10 rounded up, row 2. Column 0 gives 0 and column w gives count, so
  // the columns together cover each row once.
  return std::clamp<long long>(CeilDiv(2 * column * count - w, 2 * w), 0, count);
}

long long RowOfColumn(long long column, long long count, int width) {
  const long long w = std::max(1, width);
  const long long row = ((2 * column + 1) * count) / (2 * w);
  // With no rows the result is still 0, so the caller has to check count before using it as an
  // index.
  return std::clamp<long long>(row, 0, std::max<long long>(0, count - 1));
}

void AggregateColumns(const double* values, long long count, int width,
                      std::vector<ColumnSpan>& columns) {
  const int w = std::max(1, width);
  columns.assign(static_cast<std::size_t>(w), ColumnSpan());
  long long begin = FirstRowOfColumn(0, count, w);
  for (int c = 0; c < w; ++c) {
    // This end is the next column's begin, so each row is read once. With more columns than rows
    // some ranges are empty and their spans stay unfilled.
    const long long end = FirstRowOfColumn(c + 1, count, w);
    ColumnSpan span;
    for (long long i = begin; i < end; ++i) {
      const double x = values[i];
      if (!std::isfinite(x)) continue;
      if (!span.filled) {
        span = ColumnSpan{x, x, x, x, true};
      } else {
        if (x < span.min) span.min = x;
        if (x > span.max) span.max = x;
        span.last = x;
      }
    }
    columns[static_cast<std::size_t>(c)] = span;
    begin = end;
  }
}

int TimeColumn(std::int64_t t, std::int64_t t0, std::int64_t t1, int width) {
  const int w = std::max(1, width);
  if (t <= t0 || t1 <= t0) return 0;
  if (t >= t1) return w - 1;
  // The product is formed in 128 bits because a long time span times the width could overflow 64.
  const __int128 column = static_cast<__int128>(t - t0) * w / (t1 - t0);
  return std::min(w - 1, static_cast<int>(column));
}

void AggregateTimeColumns(const std::int64_t* times, const int* order, const double* values,
                          long long n, std::int64_t t0, std::int64_t t1, int width,
                          std::int64_t gapMs, std::vector<ColumnSpan>& columns,
                          std::vector<char>& joined, std::vector<long long>& columnBegin) {
  const int w = std::max(1, width);
  columns.assign(static_cast<std::size_t>(w), ColumnSpan());
  joined.assign(static_cast<std::size_t>(w), 1);
  // Columns without records end up with an empty range: three records in columns 0, 0 and 3 of 4
  // give 0, 2, 2, 2, 3.
  columnBegin.assign(static_cast<std::size_t>(w) + 1, n);
  int column = -1;
  bool haveValue = false;
  std::int64_t previous = 0;
  for (long long i = 0; i < n; ++i) {
    // The column counter only moves forward, which is why times must ascend. times is indexed by i
    // directly, but values goes through order.
    const int c = TimeColumn(times[i], t0, t1, w);
    while (column < c) columnBegin[static_cast<std::size_t>(++column)] = i;
    const double x = values[order[i]];
    if (!std::isfinite(x)) continue;
    ColumnSpan& span = columns[static_cast<std::size_t>(c)];
    if (!span.filled) {
      span = ColumnSpan{x, x, x, x, true};
      // The gap runs from the last finite value, since non-finite ones never reach previous. With
      // values at 0 s and 80 s, a NaN at 40 s and gapMs 60000, the line breaks. The very first
      // value has nothing to join to.
      joined[static_cast<std::size_t>(c)] = haveValue && times[i] - previous <= gapMs;
    } else {
      if (x < span.min) span.min = x;
      if (x > span.max) span.max = x;
      span.last = x;
    }
    haveValue = true;
    previous = times[i];
  }
  while (column < w - 1) columnBegin[static_cast<std::size_t>(++column)] = n;
  columnBegin[static_cast<std::size_t>(w)] = n;
}

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Rounds down for negative times as well, so that a moment before 1970 falls on the day it belongs
// to: -1 ms is day -1, not day 0.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

QString TwoDigits(std::int64_t value) {
  return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

std::int64_t TimeTickStep(std::int64_t spanMs, int maxTicks) {
  static const std::int64_t kSteps[] = {
      kSecond,     2 * kSecond, 5 * kSecond,  10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute,
      2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,        2 * kHour,
      3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,     7 * kDay,     14 * kDay,
      30 * kDay,   60 * kDay,   90 * kDay,    180 * kDay,   365 * kDay};
  maxTicks = std::max(1, maxTicks);
  const std::int64_t span = std::max<std::int64_t>(1, spanMs);
  for (const std::int64_t step : kSteps) {
    // A span can hold one tick more than its whole steps, when a tick falls on its start. For 24
    // hours and 8 ticks, 3 h could give 9 and is passed over; 6 h gives 5.
    if (span / step + 1 <= maxTicks) return step;
  }
  // Whole years beyond: 1, 2, 5 times a power of ten.
  for (std::int64_t power = 1;; power *= 10) {
    for (const std::int64_t mult : {1, 2, 5}) {
      const std::int64_t step = mult * power * 365 * kDay;
      if (span / step + 1 <= maxTicks || step > span) return step;
    }
  }
}

std::int64_t FirstTimeTick(std::int64_t t, std::int64_t stepMs) {
  const std::int64_t step = std::max<std::int64_t>(1, stepMs);
  const std::int64_t below = FloorDivide(t, step) * step;
  // For a step of 5, t = 7 gives 10, t = 10 stays, and t = -7 gives -5.
  return below == t ? t : below + step;
}

bool TimeLabelsCarryDate(std::int64_t spanMs) { return spanMs > kDay; }

QString TimeTickText(std::int64_t ms, std::int64_t stepMs, std::int64_t spanMs) {
  const std::int64_t days = FloorDivide(ms, kDay);
  // Never negative, because days was rounded down; the clock digits rely on that.
  const std::int64_t inDay = ms - days * kDay;
  const QString clock =
      TwoDigits(inDay / kHour) + QLatin1Char(':') + TwoDigits(inDay / kMinute % 60);
  const QString seconds = QLatin1Char(':') + TwoDigits(inDay / kSecond % 60);
  const auto date = [days] {
    std::int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    return QString::number(year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           TwoDigits(month) + QLatin1Char('-') + TwoDigits(day);
  };
  if (!TimeLabelsCarryDate(spanMs)) {
    // Within a day the tick at midnight names the new day.
    if (inDay == 0) return date();
    return stepMs < kMinute ? clock + seconds : clock;
  }
  if (stepMs % kDay == 0) return date();
  return date() + QLatin1Char(' ') + clock;
}

QString WidestTimeTickText(std::int64_t stepMs, std::int64_t firstMs, std::int64_t lastMs) {
  // 2000-12-28 is a date whose digits are wide in any font.
  const std::int64_t wide = 977961600000LL;
  const std::int64_t span = lastMs - firstMs;
  // A view within a day that takes in a midnight labels it with the date.
  if (!TimeLabelsCarryDate(span) && FloorDivide(lastMs, kDay) * kDay >= firstMs) {
    // wide is itself a midnight, so TimeTickText answers with the bare date.
    return TimeTickText(wide, stepMs, span);
  }
  // The added 23:58:58 keeps the sample off midnight, so the clock is included wherever the step
  // calls for it.
  return TimeTickText(wide + 23 * kHour + 58 * kMinute + 58 * kSecond, stepMs, span);
}

}  // namespace orvilex
