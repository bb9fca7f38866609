#pragma once
// The history chart's arithmetic, apart from any widget: category labels and
// their spacing, the value axis and its tick texts, the mapping between rows
// and pixel columns, and the reduction of many rows to one entry per pixel
// column.

#include <QString>
#include <QStringList>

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

}  // namespace orvilex
