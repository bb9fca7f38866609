// The chart's arithmetic without a widget: category labels and their
// spacing, the value axis and its tick texts, rows and pixel columns, and
// the reduction of many rows to pixel columns.

#include <QTest>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/chart_maths.h"

using namespace orvilex;

// Qt Test runs each private slot as a test; a slot with a _data partner runs once for every row
// the partner adds.
class ChartMathsTest : public QObject {
  Q_OBJECT

 private slots:
  void rowLabelRules_data();
  void rowLabelRules();
  void labelStep_data();
  void labelStep();
  void categoryLabelsThinOutWhenTheyWouldTouch();
  void tickTextsNeverUseENotation_data();
  void tickTextsNeverUseENotation();
  void tickTextsFollowTheLocaleSeparator();
  void rowsAndColumnsMapBothWays();
  void timeTickTexts_data();
  void timeTickTexts();
  void widestTimeTickTextHasTheDateWhenMidnightIsInView();
  void aggregationKeepsEveryExtreme();
};

// The label is the five characters starting 13 before the first "UTC"; when the text has no such
// place, the record number is used instead.
void ChartMathsTest::rowLabelRules_data() {
  QTest::addColumn<QByteArray>("stamp");
  QTest::addColumn<int>("record");
  QTest::addColumn<QString>("label");
  // "UTC" is at index 24 here, so the label starts at index 11, the hour.
  QTest::newRow("hh:mm of a full time stamp")
      << QByteArray("2024-03-01 12:34:56.789 UTC") << 7 << "12:34";
  // Positions in these row names count from 1: "UTC" at index 13 is the earliest that leaves room,
  // and the label starts at index 0.
  QTest::newRow("UTC at position 14") << QByteArray("ABCDEFGHIJKLMUTC") << 3 << "ABCDE";
  QTest::newRow("UTC at position 13") << QByteArray("ABCDEFGHIJKLUTC") << 3 << "3";
  // The expected "12" is the record number, not the hour: "UTC" at index 9 comes too early.
  QTest::newRow("short time stamp") << QByteArray("12:34:56 UTC") << 12 << "12";
  // The second "UTC" would give a time, but the search stops at the first one, at index 0.
  QTest::newRow("the first UTC counts")
      << QByteArray("UTC 2024-03-01 12:34:56.789 UTC") << 5 << "5";
  QTest::newRow("no UTC") << QByteArray("2024-03-01 12:34:56.789") << 41 << "41";
  QTest::newRow("empty") << QByteArray() << 1000000 << "1000000";
  // Byte 0xB5 is the micro sign in Windows-1252. Each byte must become one character; read as
  // UTF-8 the stamp would be invalid.
  QTest::newRow("Windows-1252 bytes") << QByteArray("2024-03-01 \xB5\xB5:34:56.789 UTC") << 1
                                      << QString::fromUtf8("\xC2\xB5\xC2\xB5:34");
}

void ChartMathsTest::rowLabelRules() {
  QFETCH(QByteArray, stamp);
  QFETCH(int, record);
  QFETCH(QString, label);
  QCOMPARE(RowLabel(stamp.toStdString(), record), label);
}

// The step is rows / 40 rounded to the nearest integer, ties to even, and at least 1.
void ChartMathsTest::labelStep_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("step");
  QTest::newRow("0") << 0 << 1;
  QTest::newRow("40 automatic") << 40 << 1;
  QTest::newRow("41") << 41 << 1;
  QTest::newRow("59") << 59 << 1;
  QTest::newRow("60 = 1.5, tie to 2") << 60 << 2;
  // This row and 1000020 tell ties-to-even from rounding halves up, which would give 3 and 25001.
  QTest::newRow("100 = 2.5, tie to 2") << 100 << 2;
  QTest::newRow("139") << 139 << 3;
  QTest::newRow("140 = 3.5, tie to 4") << 140 << 4;
  QTest::newRow("1000000") << 1000000 << 25000;
  QTest::newRow("1000020 = 25000.5") << 1000020 << 25000;
  QTest::newRow("1000060 = 25001.5") << 1000060 << 25002;
}

void ChartMathsTest::labelStep() {
  QFETCH(int, rows);
  QFETCH(int, step);
  QCOMPARE(LabelStepFor(rows), step);
}

void ChartMathsTest::categoryLabelsThinOutWhenTheyWouldTouch() {
  // Ten 30-pixel labels over 600 pixels lie side by side.
  CategoryLabelFit fit = FitCategoryLabels(10, 1, 600, 30, 8);
  // Each label has 600 / 10 = 60 pixels for its 30, so it can lie flat.
  QCOMPARE(fit.every, 1);
  QVERIFY(!fit.rotated);
  // Forty of them stand upright (15 pixels apart, glyphs 8 thick).
  fit = FitCategoryLabels(40, 1, 600, 30, 8);
  // Upright labels need only the glyph thickness, so 15 pixels suffice without skipping any.
  QCOMPARE(fit.every, 1);
  QVERIFY(fit.rotated);
  // 140 rows, k = 4: 17 pixels apart, upright.
  fit = FitCategoryLabels(140, 4, 600, 30, 8);
  QCOMPARE(fit.every, 4);
  QVERIFY(fit.rotated);
  // In 100 pixels every 4th of 40 rows (10 pixels apart) is still too close
  // for 9-pixel glyphs and a gap: every 8th.
  fit = FitCategoryLabels(40, 1, 100, 30, 9);
  // The two checks together pin the smallest step that leaves 11 pixels, 9 for the glyph and 2 for
  // the gap. A row takes 100 / 40 = 2.5 pixels, so 5 rows give 12.5 while 4 give only 10.
  QVERIFY(fit.every * 100.0 / 40 >= 11);
  QVERIFY((fit.every - 1) * 100.0 / 40 < 11);
  // No rows: nothing to thin.
  QCOMPARE(FitCategoryLabels(0, 1, 600, 30, 8).every, 1);
}

// An empty someTick means that no particular text is expected and only the general checks apply.
void ChartMathsTest::tickTextsNeverUseENotation_data() {
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("high");
  QTest::addColumn<bool>("fromZero");
  QTest::addColumn<QString>("someTick");  // a text that must be among the ticks
  QTest::newRow("0..1000") << 0.0 << 1000.0 << true << "1000";
  QTest::newRow("temperatures") << -12.5 << 41.0 << false << "20";
  QTest::newRow("satellite time 5e8") << 0.0 << 5.0e8 << true << "500 000 000";
  QTest::newRow("satellite time, narrow") << 512345000.0 << 512346000.0 << false << "512 345 600";
  QTest::newRow("1e7 to 3e7") << 1.0e7 << 3.0e7 << false << "20 000 000";
  QTest::newRow("10 thousand") << 10000.0 << 90000.0 << false << "40 000";
  QTest::newRow("tera") << 1.0e12 << 5.0e12 << false << "3T";
  QTest::newRow("negative giga, bars") << -4.0e13 << -1.0e13 << true << "-20T";
  QTest::newRow("pico") << 0.0 << 1.0e-9 << true << "0.4n";
  QTest::newRow("micro") << 1.0e-7 << 9.0e-7 << false << "0.4\u00B5";
  QTest::newRow("fine steps at 1") << 1.0 << 1.0000001 << false << "1.00000005";
  // The span is twice DBL_MAX, which overflows a double to infinity; the axis must still have
  // finite ticks.
  QTest::newRow("huge") << -DBL_MAX << DBL_MAX << false << "0";
  QTest::newRow("near DBL_MAX") << 1.0e308 << 1.7e308 << false << "1.2\u00D710\u00B3\u2070\u2078";
  // The ends are the two smallest positive doubles, with no double between them.
  QTest::newRow("denormals") << 5e-324 << 1e-323 << false << "";
  // Doubles near 1e15 lie 0.125 apart, so these ends are neighbours too, yet the tick texts must
  // differ.
  QTest::newRow("tiny span at 1e15") << 1e15 << 1e15 + 0.125 << false << "";
  // A range of zero width must still give an axis that contains the value and has distinct ticks.
  QTest::newRow("all equal") << 21.5 << 21.5 << false << "";
  QTest::newRow("all zero") << 0.0 << 0.0 << true << "0.0";
}

void ChartMathsTest::tickTextsNeverUseENotation() {
  QFETCH(double, low);
  QFETCH(double, high);
  QFETCH(bool, fromZero);
  QFETCH(QString, someTick);
  for (const int intervals : {1, 4, 10}) {
    const ValueAxis axis = FitValueAxis(low, high, fromZero, intervals, '.');
    // A single interval may leave just one tick; with more intervals at least two are required.
    QVERIFY(axis.ticks.size() >= 2 || intervals == 1);
    QVERIFY(!axis.ticks.empty());
    QCOMPARE(static_cast<int>(axis.ticks.size()), axis.tickTexts.size());
    QVERIFY(axis.low <= low && axis.high >= high);
    if (fromZero) QVERIFY(axis.low <= 0 && axis.high >= 0);
    for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
      const QString& text = axis.tickTexts[static_cast<int>(i)];
      QVERIFY2(!text.isEmpty(), qPrintable(text));
      QVERIFY2(!text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('E')),
               qPrintable(text));
      QVERIFY2(!text.contains("inf") && !text.contains("nan"), qPrintable(text));
      QVERIFY(text != "-0");
      if (i > 0) {
        QVERIFY(axis.ticks[i] > axis.ticks[i - 1]);
        // Neighbouring ticks must not share a text, as they would if too few digits were shown.
        QVERIFY(axis.tickTexts[static_cast<int>(i)] != axis.tickTexts[static_cast<int>(i) - 1]);
      }
      // Plain texts read back as the tick.
      QString plain = text;
      plain.remove(QLatin1Char(' '));
      bool isNumber = false;
      const double read = plain.toDouble(&isNumber);
      // Texts with a unit letter or a power of ten do not parse and skip this check. The tolerance
      // is 1e-9 up to 1 and relative beyond, so 500 000 000 may be off by 0.5.
      if (isNumber) {
        const double tick = static_cast<double>(axis.ticks[i]);
        QVERIFY2(std::fabs(read - tick) <= 1e-9 * std::max(1.0, std::fabs(tick)), qPrintable(text));
      }
    }
  }
  if (!someTick.isEmpty()) {
    // Which ticks appear depends on the number of intervals, so the expected text is looked up at
    // 5 only.
    const ValueAxis axis = FitValueAxis(low, high, fromZero, 5, '.');
    QVERIFY2(axis.tickTexts.contains(someTick), qPrintable(axis.tickTexts.join(" | ")));
  }
}

void ChartMathsTest::tickTextsFollowTheLocaleSeparator() {
  const ValueAxis axis = FitValueAxis(0.12, 0.47, false, 5, ',');
  // The ends widen from 0.12 and 0.47 to the nearest multiples of the 0.1 step outside them.
  QCOMPARE(axis.tickTexts, (QStringList{"0,1", "0,2", "0,3", "0,4", "0,5"}));
  // Grouping blanks do not clash with a comma separator.
  QCOMPARE(TickText(1234567.5L, -1, 2e6L, ','), QString("1 234 567,5"));
  QCOMPARE(TickText(-1234567.0L, 0, 2e6L, '.'), QString("-1 234 567"));
  // Four digits stay ungrouped, unlike the five of "40 000" above.
  QCOMPARE(TickText(2500.0L, 2, 1e4L, '.'), QString("2500"));
  // The second argument acts as the power of ten of the last digit: 1e-7 is a tenth of a micro,
  // hence one decimal.
  QCOMPARE(TickText(2.5e-6L, -7, 1e-5L, ','), QString("2,5\u00B5"));
}

namespace {
constexpr qint64 k20140908 = 1410134400000;  // 2014-09-08 00:00 UTC
constexpr qint64 kHourMs = 3600000;
}  // namespace

// The text depends on step and span as well as the moment: time alone within a day, date and time
// over several days, date alone for steps of whole days.
void ChartMathsTest::timeTickTexts_data() {
  QTest::addColumn<qint64>("ms");
  QTest::addColumn<qint64>("step");
  QTest::addColumn<qint64>("span");
  QTest::addColumn<QString>("text");
  QTest::newRow("hours within a day")
      << k20140908 + 10 * kHourMs << kHourMs << 6 * kHourMs << QString("10:00");
  QTest::newRow("seconds") << k20140908 + 10 * kHourMs + 30000 << qint64(10000) << qint64(300000)
                           << QString("10:00:30");
  // Offset 24 hours is 00:00 on the 9th; the date replaces the time there so that the change of
  // day can be seen.
  QTest::newRow("midnight within a day names the day")
      << k20140908 + 24 * kHourMs << 2 * kHourMs << 16 * kHourMs << QString("2014-09-09");
  QTest::newRow("over days, date and time")
      << k20140908 + 36 * kHourMs << 12 * kHourMs << 72 * kHourMs << QString("2014-09-09 12:00");
  QTest::newRow("over days, midnight keeps its time")
      << k20140908 + 24 * kHourMs << 12 * kHourMs << 72 * kHourMs << QString("2014-09-09 00:00");
  QTest::newRow("steps of days") << k20140908 + 48 * kHourMs << 24 * kHourMs << 240 * kHourMs
                                 << QString("2014-09-10");
}

void ChartMathsTest::timeTickTexts() {
  QFETCH(qint64, ms);
  QFETCH(qint64, step);
  QFETCH(qint64, span);
  QFETCH(QString, text);
  QCOMPARE(TimeTickText(ms, step, span), text);
}

void ChartMathsTest::widestTimeTickTextHasTheDateWhenMidnightIsInView() {
  // 18:00 to 08:00 the next day takes in a midnight; 10:00 to 14:00 does not.
  QCOMPARE(WidestTimeTickText(kHourMs, k20140908 + 18 * kHourMs, k20140908 + 32 * kHourMs).size(),
           10);
  // The result is a sample text for measuring width, not a tick: 23:58 lies outside the range.
  QCOMPARE(WidestTimeTickText(kHourMs, k20140908 + 10 * kHourMs, k20140908 + 14 * kHourMs),
           QString("23:58"));
  // Steps below a minute need seconds, which lengthens the sample.
  QCOMPARE(WidestTimeTickText(1000, k20140908 + 10 * kHourMs, k20140908 + 10 * kHourMs + 60000),
           QString("23:58:58"));
}

void ChartMathsTest::rowsAndColumnsMapBothWays() {
  // The counts include 640 and its neighbours, where the mapping changes from spare columns to
  // shared ones.
  for (const long long count : {1LL, 7LL, 41LL, 600LL, 640LL, 641LL, 100000LL, 1000000LL}) {
    const int width = 640;
    long long covered = 0;
    for (int c = 0; c < width; ++c) {
      const long long begin = FirstRowOfColumn(c, count, width);
      const long long end = FirstRowOfColumn(c + 1, count, width);
      // A column covers the rows from begin up to but not including end; equal values mean an
      // empty column, which occurs with fewer rows than pixels.
      QVERIFY(begin <= end);
      // Every row of a column maps back to that column.
      for (long long row = begin; row < end; ++row) QCOMPARE(ColumnOfRow(row, count, width), c);
      covered += end - begin;
      // Even an empty column must give a valid row, so that any pixel can be turned into a row.
      QVERIFY(RowOfColumn(c, count, width) >= 0 && RowOfColumn(c, count, width) < count);
    }
    QCOMPARE(covered, count);  // each row lies in exactly one column
    // Going from row to column and back is exact only while no two rows share a column.
    if (count <= width) {
      for (long long row = 0; row < count; ++row) {
        QCOMPARE(RowOfColumn(ColumnOfRow(row, count, width), count, width), row);
      }
    }
  }
}

void ChartMathsTest::aggregationKeepsEveryExtreme() {
  std::vector<double> values(100000, 1.0);
  values[54320] = 100.0;
  values[777] = -5.0;
  // A NaN right beside the dip must not spread into the minimum or maximum of its column.
  values[778] = std::numeric_limits<double>::quiet_NaN();
  values[99999] = 3.0;
  std::vector<ColumnSpan> columns;
  AggregateColumns(values.data(), static_cast<long long>(values.size()), 640, columns);
  QCOMPARE(columns.size(), std::size_t(640));
  const int spike = ColumnOfRow(54320, 100000, 640);
  const int dip = ColumnOfRow(777, 100000, 640);
  for (int c = 0; c < 640; ++c) {
    const ColumnSpan& span = columns[static_cast<std::size_t>(c)];
    QVERIFY(span.filled);
    // A column holds about 156 rows, so one odd value among them must survive; row 99999 falls
    // into the last column, 639.
    QCOMPARE(span.max, c == spike ? 100.0 : c == 639 ? 3.0 : 1.0);
    QCOMPARE(span.min, c == dip ? -5.0 : 1.0);
  }
  // first and last keep row order, not size: the final row holds 3.0, while the column begins with
  // 1.0.
  QCOMPARE(columns.back().last, 3.0);
  QCOMPARE(columns.back().first, 1.0);

  // Fewer rows than columns: most columns are empty, each row lies in one.
  values.assign({4.0, std::numeric_limits<double>::infinity(), 6.0});
  // The vector still holds 640 filled columns from before; any left over would spoil the count
  // below.
  AggregateColumns(values.data(), 3, 9, columns);
  int filled = 0;
  for (const ColumnSpan& span : columns) filled += span.filled ? 1 : 0;
  QCOMPARE(filled, 2);
  QCOMPARE(columns[static_cast<std::size_t>(ColumnOfRow(2, 3, 9))].max, 6.0);
}

// The class is declared in a .cpp file, so the moc output for Q_OBJECT has to be included here for
// the test to link.
QTEST_MAIN(ChartMathsTest)
#include "chart_maths_test.moc"
