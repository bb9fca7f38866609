#pragma once
// The history chart's arithmetic, apart from any widget: category labels and
// their spacing, the value axis and its tick texts, the mapping between rows
// and pixel columns, and the reduction of many rows to one entry per pixel
// column.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace orvilex {

// Category label of a record: for a time stamp whose first "UTC" starts at
// (1-based) position 14 or later, the 5 characters 13 places before it (hh:mm
// for "... hh:mm:ss.fff UTC"); for any other record its number.
QString RowLabel(const std::string& timestamp, int recordNumber);

// Every how many rows a category label and a tick are drawn: rowCount / 40
// rounded to the nearest integer, a tie to the even one, above 40 rows;
// 1 (spacing chosen automatically) at 40 rows or fewer.
int LabelStepFor(long long rowCount);

// How the category labels of `rows` rows across `plotWidth` pixels are set:
// a label every `every` rows (a multiple of `step`), upright when lying
// labels would touch. `extent` is the widest label's advance, `thickness`
// the height of its glyphs.
struct CategoryLabelFit {
  int every = 1;
  bool rotated = false;
};
CategoryLabelFit FitCategoryLabels(long long rows, int step, int plotWidth, int extent,
                                   int thickness);

// The value axis: its ends and the round-number ticks between them.
struct ValueAxis {
  long double low = 0, high = 1;
  std::vector<long double> ticks;  // bottom to top
  QStringList tickTexts;
};

// Fits an axis of at most `maxIntervals` round steps (1, 2 or 5 times a power
// of ten) around the finite values low..high; `fromZero` keeps 0 in range
// (bars grow from it). `separator` is the decimal separator of tick texts.
ValueAxis FitValueAxis(double low, double high, bool fromZero, int maxIntervals, char separator);

// Text of a tick at `value` on an axis with steps of m * 10^exponent whose
// largest magnitude is maxAbs. Plain digits, grouped by threes with a blank
// from 10 000 on; SI prefixes (k, M, G, ... and m, µ, n, ...) where plain
// digits would run long; a power of ten written out beyond the prefixes.
// Never the e-notation of printf.
QString TickText(long double value, int exponent, long double maxAbs, char separator);

// Rows and pixel columns of a plot `width` pixels wide showing `count` rows
// (0-based within the view): the column that holds the centre of a row's
// category, and the first row whose centre lies at or right of a column.
int ColumnOfRow(long long row, long long count, int width);
long long FirstRowOfColumn(long long column, long long count, int width);
// The row whose category holds the centre of pixel column `column`.
long long RowOfColumn(long long column, long long count, int width);

// Min, max, first and last finite value of the rows that fall on one pixel
// column.
struct ColumnSpan {
  double min = 0, max = 0, first = 0, last = 0;
  bool filled = false;
};

// One span per pixel column for rows values[0..count) across `width` columns.
void AggregateColumns(const double* values, long long count, int width,
                      std::vector<ColumnSpan>& columns);

// Column of time t on a plot `width` pixels wide showing t0..t1 (t0 < t1),
// clamped to the plot.
int TimeColumn(std::int64_t t, std::int64_t t0, std::int64_t t1, int width);

// One span per pixel column for the records at times[0..n) (ascending) whose
// values are values[order[i]], over the view t0..t1. joined[c] tells
// whether the line reaches column c from the previous record (no gap longer
// than gapMs before its first record); columnBegin[c] is the first i of
// column c (columnBegin[width] = n).
void AggregateTimeColumns(const std::int64_t* times, const int* order, const double* values,
                          long long n, std::int64_t t0, std::int64_t t1, int width,
                          std::int64_t gapMs, std::vector<ColumnSpan>& columns,
                          std::vector<char>& joined, std::vector<long long>& columnBegin);

// The time axis. Times are milliseconds since 1970-01-01 UTC.
//
// The tick spacing: the smallest round step (1, 2, 5, 10, 15, 30 s; 1, 2, 5,
// 10, 15, 30 min; 1, 2, 3, 6, 12 h; 1, 2, 7, 14 days; then multiples of 30
// and of 365 days) that puts at most maxTicks ticks over spanMs.
std::int64_t TimeTickStep(std::int64_t spanMs, int maxTicks);
// The first tick at or after t: a whole multiple of the step counted from
// 1970-01-01 00:00 UTC.
std::int64_t FirstTimeTick(std::int64_t t, std::int64_t stepMs);
// Whether a view of spanMs carries the date in its labels: when it spans
// more than one day (a bare hh:mm would repeat).
bool TimeLabelsCarryDate(std::int64_t spanMs);
// The text of a tick: "hh:mm", or "hh:mm:ss" for steps below a minute, and
// "YYYY-MM-DD" at midnight; "YYYY-MM-DD hh:mm" when the view spans more than
// a day, "YYYY-MM-DD" for steps of whole days.
QString TimeTickText(std::int64_t ms, std::int64_t stepMs, std::int64_t spanMs);
// The widest text TimeTickText gives for this step in the view firstMs..lastMs.
QString WidestTimeTickText(std::int64_t stepMs, std::int64_t firstMs, std::int64_t lastMs);

}  // namespace orvilex
