// The history chart: rows, category labels and their spacing, bars and line,
// the value axis, painting at any size of data, hover texts and clicks; the
// view's zoom and pan, the time axis, the marker and saved pictures.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "decoding/record_store.h"
#include "decoding/telemetry_record.h"
#include "ui/history_chart.h"

namespace {

using orvilex::ChartLayout;
using orvilex::HistoryChart;
using orvilex::kFieldCount;
using orvilex::RecordStore;

// The chart's size inside Frame1 (10215 x 4335 twips at 15 twips a pixel).
constexpr int kChartWidth = 681;
// 4335 twips / 15 = 289 pixels, as 10215 / 15 = 681. The saved picture test repeats both numbers
// as literals in its viewBox and millimetre checks, so a new size has to be entered there too.
constexpr int kChartHeight = 289;
// The hover test expects this field's unit "C" after the value, so another field needs other
// expected texts.
constexpr int kField = 17;  // "Sat surface+X", unit "C"

// Colours the chart paints with: bar fill and line, bar outline, plot area.
const QRgb kSeries = qRgb(40, 80, 200);
// Colours are compared for exact equality. qRgb() gives full opacity, which matches what Render()
// returns, so no mask is needed.
const QRgb kOutline = qRgb(0, 0, 0);
const QRgb kPlotWhite = qRgb(255, 255, 255);

// Appends `count` records whose field kField is value(i) for i = 1..count
// (the other fields hold -1) and whose time stamp is stamp(i).
void Fill(RecordStore& store, int count, const std::function<double(int)>& value,
          const std::function<std::string(int)>& stamp = {}) {
  // One buffer serves all the records. Only element kField changes between appends, so a chart of
  // another field, such as 20 in the zoom test, is a flat -1.
  std::array<double, kFieldCount> values;
  values.fill(-1);
  for (int i = 1; i <= count; ++i) {
    values[kField] = value(i);
    // Records are added to what the store already holds, so a test that wants a fresh load calls
    // Clear() first. A second Fill() counts i from 1 again while the record numbers run on.
    // Without a stamp function the record gets an empty time stamp.
    store.Append(stamp ? stamp(i) : std::string(), 0, 0, 0, values.data());
  }
}

// "YYYY-MM-DD hh:mm:ss.000 UTC" of milliseconds since 1970 (from 2000 on).
std::string StampAt(std::int64_t ms) {
  // Whole days and the rest of the day are split first. For k20240301 that is 19783 days and 0 ms,
  // and the date steps below turn the 19783 into 2024-03-01.
  const std::int64_t days = ms / 86400000, inDay = ms % 86400000;
  // Days from 2000-03-01 make the civil date simple to get.
  std::int64_t d = days - 11017;
  // 146097 days make one 400-year cycle of the Gregorian calendar. Example: 19783 - 11017 = 8766
  // days, so era = 0 and doe = 8766. The divisions rely on d not being negative.
  const std::int64_t era = d / 146097, doe = d - era * 146097;
  // The leap days are taken out before dividing by 365. For doe = 8766: (8766 - 6 + 0 - 0) / 365 =
  // 24 whole years since March 2000.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Day of a year that starts on 1 March, counted from 0. Example: 8766 - (365 * 24 + 6 - 0) = 0,
  // the first of March.
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March = 0, which puts the leap day at the very end of the year. The factor
  // 153 / 5 covers the 31, 30, 31, 30, 31 pattern of the month lengths.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp 0 to 9 are March to December, and 10 and 11 are January and February. Those two already
  // belong to the next calendar year, hence the + 1 in the year below.
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(2000 + yoe + era * 400 + (month <= 2 ? 1 : 0));
  char text[64];
  // The fraction is the fixed text ".000", so callers should pass whole seconds. Example for the
  // time part: 42000000 ms into the day give 11 hours, 700 % 60 = 40 minutes and 0 seconds.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.000 UTC", year, month, day,
                static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                static_cast<int>(inDay / 1000 % 60));
  return text;
}

// StampAt() turns this into "2024-03-01 00:00:00.000 UTC". The time axis tests add their offsets
// in milliseconds to it.
constexpr std::int64_t k20240301 = 1709251200000;  // 2024-03-01 00:00 UTC

std::string MinuteStamp(int i) {  // "2024-03-01 hh:mm:00.000 UTC", one minute per record
  char text[64];
  // The hour wraps after a day while the date stays, so i = 1440 gives 00:00 again. Stamps
  // therefore rise with the record number only up to i = 1439; longer loads use them just as label
  // texts.
  std::snprintf(text, sizeof text, "2024-03-01 %02d:%02d:00.000 UTC", (i / 60) % 24, i % 60);
  return text;
}

// Narrows the long double ticks to double so that they can be compared with plain literals. Two
// ticks that differ only in long double would become equal here, which the check for rising ticks
// then reports.
std::vector<double> Ticks(const HistoryChart& chart) {
  const std::vector<long double>& ticks = chart.Layout().axis.ticks;
  return std::vector<double>(ticks.begin(), ticks.end());
}

// grab() paints the widget even if it was never shown. The conversion to RGB32 makes every pixel
// opaque, so it compares directly with a qRgb() value. Image and widget coordinates agree only at
// a device pixel ratio of 1, which the tests take for granted.
QImage Render(HistoryChart& chart) {
  return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Both ends are inclusive because QRect's right() and bottom() name the last pixel inside. A
// rectangle of width 0 has right() = left() - 1 and counts 0. The area must lie within the image.
int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixel(x, y) == colour) ++count;
  return count;
}

// Length of the run of `colour` pixels through (x, y) in column x.
int VerticalRun(const QImage& image, int x, int y, QRgb colour) {
  // A start pixel of another colour gives 0. Otherwise the run grows up and down until the colour
  // changes or the image ends. Rows 100 to 103 in one colour give 4 from any start among them.
  if (image.pixel(x, y) != colour) return 0;
  int top = y, bottom = y;
  while (top > 0 && image.pixel(x, top - 1) == colour) --top;
  while (bottom + 1 < image.height() && image.pixel(x, bottom + 1) == colour) ++bottom;
  return bottom - top + 1;
}

}  // namespace

// QTest calls each private slot as a test of its own, and a slot ending in _data supplies the rows
// for the slot of the same name. init() and cleanup() run around every test and every data row, so
// no test sees another's zoom, axis mode or marker.
class HistoryChartTest : public QObject {
  Q_OBJECT

 private slots:
  // The size is set before any data is drawn, so the layouts the tests read belong to the window
  // size unless a test resizes the chart itself.
  void init() {
    chart = new HistoryChart;
    chart->resize(kChartWidth, kChartHeight);
  }
  // The tool tip text is shared by the whole application, so it is cleared here; otherwise a text
  // left by one test could satisfy or disturb a check in a later one.
  void cleanup() {
    QToolTip::hideText();
    delete chart;
    chart = nullptr;
  }

  void rowsAndLabelsFollowTheStore();
  void labelSpacingAtTheWindowSize_data();
  void labelSpacingAtTheWindowSize();
  void fewRowsAreLabelledWithoutOverlap();
  void labelsKeepClearOfTheCornerBox_data();
  void labelsKeepClearOfTheCornerBox();
  void barAndLineSwitching();
  void emptyStoreGivesAnEmptyChart();
  void valueAxisHasRoundTicks();
  void anyFiniteValuesMapIntoThePlot_data();
  void anyFiniteValuesMapIntoThePlot();
  void paintingDrawsBarsOrAHeavyLine_data();
  void paintingDrawsBarsOrAHeavyLine();
  void barsHaveAThinOutline();
  void aggregationKeepsASingleSpike();
  void hoverShowsRecordTimeStampAndValue();
  void clickEmitsTheRecordUnderThePointer();
  void clickAndHoverFindEveryRecord();
  void zoomAroundThePointerKeepsTheRecordUnderIt();
  void wheelZoomsAndDoubleClickShowsAll();
  void panStopsAtTheEnds();
  void keysZoomPanAndShowAll();
  void labelStepFromTheRecordsInView_data();
  void labelStepFromTheRecordsInView();
  void valueAxisFitsTheRecordsInView();
  void zoomStaysAcrossFieldAndStyle();
  void timeAxisPlacesRecordsByReceptionTime();
  void timeAxisLabelsCarryTheDateOverDays();
  void timeAxisWithoutAnyReceptionTime();
  void timeAxisReadsOnlyTheChartedRecords();
  void timeAxisOfALongLoad();
  void markerFollowsTheMarkedRecord();
  void lineIsAntialiased();
  void savedPicturesHaveTheChartsSizeAndTitle();

 private:
  // It has no parent widget, so cleanup() must delete it. Outside a running test it is null.
  HistoryChart* chart = nullptr;
};

// The first 70 records have time stamps and the other 70 have none, so one chart shows both kinds
// of label. Then the store is cleared and refilled to check that no row or label of the first load
// remains.
void HistoryChartTest::rowsAndLabelsFollowTheStore() {
  RecordStore store;
  Fill(
      store, 140, [](int i) { return i * 0.5; },
      [](int i) { return i <= 70 ? MinuteStamp(i) : std::string(); });
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->RowCount(), 140);
  const orvilex::ChartLayout& layout = chart->Layout();
  QCOMPARE(layout.labelStep, 4);
  // Every 4th row from row 1: hh:mm while the records have time stamps,
  // the record number after.
  QCOMPARE(layout.labelledRows.front(), 1);
  // Label index k stands for row 1 + 4k. Index 17 is row 69, stamped 01:09; index 18 is row 73,
  // past the last stamp, so its number is shown; the last of the 35 labels is row 137.
  QCOMPARE(layout.labels.front(), QString("00:01"));
  QCOMPARE(layout.labelledRows[17], 69);
  QCOMPARE(layout.labels[17], QString("01:09"));
  QCOMPARE(layout.labelledRows[18], 73);
  QCOMPARE(layout.labels[18], QString("73"));
  QCOMPARE(layout.labelledRows.back(), 137);

  // A new load replaces the rows.
  store.Clear();
  Fill(store, 41, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->RowCount(), 41);
  QCOMPARE(chart->Layout().labelStep, 1);
  // This load has no time stamps, so the last label is the record number. With step 1 the last row
  // is always labelled.
  QCOMPARE(chart->Layout().labels.back(), QString("41"));
}

void HistoryChartTest::labelSpacingAtTheWindowSize_data() {
  QTest::addColumn<int>("rows");
  // Only the first three labelled rows are listed, so every data row has to yield at least three
  // labels.
  QTest::addColumn<std::vector<int>>("firstLabelled");
  QTest::addColumn<int>("labelCount");
  QTest::newRow("40") << 40 << std::vector<int>{1, 2, 3} << 40;
  QTest::newRow("41") << 41 << std::vector<int>{1, 2, 3} << 41;
  // The steps in these rows fit rows / 40 rounded to the nearest whole number, a tie going to the
  // even one: 41 / 40 gives 1, 100 / 40 = 2.5 gives 2, 140 / 40 = 3.5 gives 4 and 100000 / 40
  // gives 2500. Rows 1, 3, ... 99 then make 50 labels, and 1, 5, ... 137 make 35.
  QTest::newRow("100") << 100 << std::vector<int>{1, 3, 5} << 50;
  QTest::newRow("140") << 140 << std::vector<int>{1, 5, 9} << 35;
  QTest::newRow("100000") << 100000 << std::vector<int>{1, 2501, 5001} << 40;
}

// Checks which rows are labelled, how many, and that the upright texts stay apart, for several
// load sizes at the same width.
void HistoryChartTest::labelSpacingAtTheWindowSize() {
  QFETCH(int, rows);
  QFETCH(std::vector<int>, firstLabelled);
  QFETCH(int, labelCount);
  RecordStore store;
  Fill(
      store, rows, [](int i) { return i % 7; }, MinuteStamp);
  chart->DrawHistory(store, kField, false);
  const std::vector<int> labelled = chart->Layout().labelledRows;
  QCOMPARE(static_cast<int>(labelled.size()), labelCount);
  QCOMPARE(std::vector<int>(labelled.begin(), labelled.begin() + 3), firstLabelled);
  // Forty "hh:mm" labels do not fit side by side in 681 pixels: they stand upright.
  QVERIFY(chart->Layout().labelsRotated);
  // Upright labels do not touch: neighbours stand further apart than the
  // glyphs are thick.
  const int thickness = QFontMetrics(chart->font()).tightBoundingRect("00:00").height();
  for (std::size_t i = 1; i < labelled.size(); ++i) {
    QVERIFY(chart->PointOfRecord(labelled[i]).x() - chart->PointOfRecord(labelled[i - 1]).x() >
            thickness);
  }
}

// Covers both ends of the spacing rule: ten labels that fit level and in full, then forty in a
// chart too narrow for them even when upright.
void HistoryChartTest::fewRowsAreLabelledWithoutOverlap() {
  RecordStore store;
  Fill(
      store, 10, [](int i) { return i; }, MinuteStamp);
  chart->DrawHistory(store, kField, true);
  // Ten labels fit side by side.
  QCOMPARE(chart->Layout().labelledRows, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  QVERIFY(!chart->Layout().labelsRotated);

  // In a narrow chart forty labels are thinned out automatically so that
  // upright texts do not touch.
  store.Clear();
  Fill(
      store, 40, [](int i) { return i; }, MinuteStamp);
  chart->DrawHistory(store, kField, true);
  // The chart is hidden and is not drawn again after the resize, so Layout() has to follow the new
  // width by itself. A layout kept from the earlier width would still list all forty rows.
  chart->resize(200, kChartHeight);
  const std::vector<int> labelled = chart->Layout().labelledRows;
  QVERIFY(labelled.size() > 1);
  QVERIFY(labelled.size() < 40);
  QCOMPARE(labelled.front(), 1);
  const int thickness = QFontMetrics(chart->font()).tightBoundingRect("00:00").height();
  QVERIFY(chart->PointOfRecord(labelled[1]).x() - chart->PointOfRecord(labelled[0]).x() >
          thickness);
  // Thinning must keep the labels evenly spaced, not merely drop those that collide.
  QCOMPARE(labelled[1] - labelled[0], labelled[2] - labelled[1]);
  // labelStep depends on the number of rows alone and stays 1 for forty. The extra thinning for
  // lack of room shows only in the rows that are labelled.
  QCOMPARE(chart->Layout().labelStep, 1);
}

// The cases cover level and upright labels as well as both styles, because the label nearest the
// corner reaches into the box in a different way in each.
void HistoryChartTest::labelsKeepClearOfTheCornerBox_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<bool>("bars");
  QTest::newRow("10 side by side") << 10 << true;
  QTest::newRow("41 upright") << 41 << false;
  QTest::newRow("5000 upright") << 5000 << true;
}

void HistoryChartTest::labelsKeepClearOfTheCornerBox() {
  QFETCH(int, rows);
  QFETCH(bool, bars);
  RecordStore store;
  Fill(
      store, rows, [](int i) { return 100.0 + i; }, MinuteStamp);
  // The box covers x 651 to 680 and y 272 to 288, the last 30 x 17 pixels of the chart.
  const QRect corner(kChartWidth - 30, kChartHeight - 17, 30, 17);
  // Taken while the chart is still empty and nothing is reserved, so that a label painted over the
  // corner later cannot be mistaken for the background.
  const QRgb background = Render(*chart).pixel(kChartWidth - 1, kChartHeight - 1);
  chart->SetCornerReserve(corner.size());
  chart->DrawHistory(store, kField, bars);
  const QImage image = Render(*chart);
  // All 510 pixels must keep the background colour, so even one antialiased edge pixel of a label
  // fails the test.
  QCOMPARE(CountPixels(image, corner, background), corner.width() * corner.height());
  // Room must not be made by dropping the last label. The integer division finds the last row of
  // the 1, 1 + step, ... sequence: with 5000 rows and a step of 125 it is 1 + 39 * 125 = 4876.
  QCOMPARE(chart->Layout().labelledRows.back(),
           1 + (rows - 1) / chart->Layout().labelStep * chart->Layout().labelStep);
}

// Switches from bars to line and back over one store. Row count and field must survive the switch,
// and the second bar picture must equal the first pixel by pixel, so no state of the line style
// may linger.
void HistoryChartTest::barAndLineSwitching() {
  RecordStore store;
  Fill(store, 30, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  QVERIFY(chart->Bars());
  const QImage bars = Render(*chart);
  chart->DrawHistory(store, kField, false);
  QVERIFY(!chart->Bars());
  QCOMPARE(chart->RowCount(), 30);
  QCOMPARE(chart->Field(), kField);
  const QImage line = Render(*chart);
  QVERIFY(bars != line);
  chart->DrawHistory(store, kField, true);
  QVERIFY(chart->Bars());
  QCOMPARE(Render(*chart), bars);
}

// Starts from a chart that had 50 rows, so that anything left over from them would be found. With
// no rows, the point (-1, -1), record 0 and an empty hover text all mean "none".
void HistoryChartTest::emptyStoreGivesAnEmptyChart() {
  RecordStore store;
  Fill(store, 50, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  store.Clear();
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->RowCount(), 0);
  QVERIFY(chart->Layout().labelledRows.empty());
  QVERIFY(chart->Layout().axis.ticks.empty());
  QVERIFY(chart->Layout().labels.isEmpty());
  QCOMPARE(chart->PointOfRecord(1), QPoint(-1, -1));
  const QRect plot = chart->Layout().plot;
  QCOMPARE(chart->RecordAt(plot.center()), 0);
  QCOMPARE(chart->HoverText(1), QString());
  QSignalSpy clicked(chart, &HistoryChart::RecordClicked);
  // The click goes to the middle of the plot, where a record was charted before the store was
  // cleared. Without a record there the signal must not be sent.
  QTest::mouseClick(chart, Qt::LeftButton, {}, plot.center());
  QCOMPARE(clicked.count(), 0);
  for (const bool bars : {true, false}) {
    chart->DrawHistory(store, kField, bars);
    const QImage image = Render(*chart);
    QCOMPARE(image.size(), QSize(kChartWidth, kChartHeight));
    QCOMPARE(CountPixels(image, plot, kSeries), 0);
    QCOMPARE(image.pixel(plot.center()), kPlotWhite);
  }
}

void HistoryChartTest::valueAxisHasRoundTicks() {
  // The tick lists expected below belong to this height of 200 pixels, not to the height set by
  // init().
  chart->resize(kChartWidth, 200);
  RecordStore store;
  Fill(store, 101, [](int i) { return (i - 1) * 10.0; });  // 0 .. 1000
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->Layout().axis.tickTexts, (QStringList{"0", "200", "400", "600", "800", "1000"}));
  QCOMPARE(Ticks(*chart), (std::vector<double>{0, 200, 400, 600, 800, 1000}));

  // Line mode spans the values only; bars grow from zero.
  store.Clear();
  Fill(store, 2, [](int i) { return i == 1 ? 0.12 : 0.47; });
  // The axis widens to whole steps around the data: 0.12 to 0.47 with a step of 0.1 becomes 0.1 to
  // 0.5.
  chart->DrawHistory(store, kField, false);
  QCOMPARE(chart->Layout().axis.tickTexts, (QStringList{"0.1", "0.2", "0.3", "0.4", "0.5"}));
  chart->DrawHistory(store, kField, true);
  // Texts on one axis share their number of decimals, so zero reads "0.0" beside steps that need
  // one decimal.
  QCOMPARE(chart->Layout().axis.tickTexts.front(), QString("0.0"));

  // Negative values.
  store.Clear();
  Fill(store, 3, [](int i) { return -250.0 * i; });  // -250 .. -750
  chart->DrawHistory(store, kField, false);
  // Rounding goes outwards for negative values too: -750 down to -800 and -250 up to -200, in
  // steps of 100.
  QCOMPARE(chart->Layout().axis.tickTexts,
           (QStringList{"-800", "-700", "-600", "-500", "-400", "-300", "-200"}));
}

void HistoryChartTest::anyFiniteValuesMapIntoThePlot_data() {
  QTest::addColumn<std::vector<double>>("values");
  QTest::addColumn<bool>("bars");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Equal values have a span of zero, so the axis has to be widened before a value can be scaled
  // by it.
  QTest::newRow("all equal, line") << std::vector<double>(50, 21.5) << false;
  QTest::newRow("all equal, bars") << std::vector<double>(50, 21.5) << true;
  QTest::newRow("all zero, line") << std::vector<double>(50, 0.0) << false;
  QTest::newRow("all zero, bars") << std::vector<double>(50, 0.0) << true;
  QTest::newRow("one record") << std::vector<double>{-3.25} << false;
  // The span DBL_MAX - (-DBL_MAX) overflows a double, so the scaling has to be done in a way that
  // keeps it finite.
  QTest::newRow("extremes, line") << std::vector<double>{-DBL_MAX, 0.0, DBL_MAX} << false;
  QTest::newRow("extremes, bars") << std::vector<double>{DBL_MAX, -DBL_MAX, DBL_MAX} << true;
  QTest::newRow("huge and equal") << std::vector<double>{DBL_MAX, DBL_MAX} << false;
  QTest::newRow("huge negative, bars") << std::vector<double>{-DBL_MAX, -1e300} << true;
  // 5e-324 is the smallest positive double and 1e-323 is twice that. Dividing such a span into
  // tick steps can underflow to zero in double arithmetic, which would leave ticks that do not
  // rise.
  QTest::newRow("denormals") << std::vector<double>{5e-324, 1e-323, 0.0} << false;
  // Doubles near 1e15 lie 0.125 apart, so these two are direct neighbours and no double exists
  // between them. The ticks must still differ after Ticks() narrows them.
  QTest::newRow("tiny span at a large value") << std::vector<double>{1e15, 1e15 + 0.125} << false;
  // Only 1.0 and 3.0 can be placed. The three records between them have no point and must not
  // spoil the range of the axis.
  QTest::newRow("not a number among them")
      << std::vector<double>{1.0, nan, inf, -inf, 3.0} << false;
}

// Checks properties instead of fixed pixels, so that one body serves all the value sets: finite
// values lie in the plot, larger ones lie higher, ticks are finite and rise, and texts are
// readable. Each data row needs at least one finite value, or lowest and highest would stay -1 and
// be used as an index.
void HistoryChartTest::anyFiniteValuesMapIntoThePlot() {
  QFETCH(std::vector<double>, values);
  QFETCH(bool, bars);
  RecordStore store;
  Fill(store, static_cast<int>(values.size()),
       [&](int i) { return values[static_cast<std::size_t>(i - 1)]; });
  chart->DrawHistory(store, kField, bars);
  const QRect plot = chart->Layout().plot;
  QVERIFY(plot.width() > 100 && plot.height() > 100);

  int lowest = -1, highest = -1;  // records with the smallest and largest finite value
  for (int n = 1; n <= static_cast<int>(values.size()); ++n) {
    const double v = values[static_cast<std::size_t>(n - 1)];
    if (!std::isfinite(v)) {
      // A value that is not finite has no place in the chart, but the record keeps its number, so
      // the ones after it do not shift.
      QCOMPARE(chart->PointOfRecord(n), QPoint(-1, -1));
      continue;
    }
    QVERIFY2(plot.contains(chart->PointOfRecord(n)), qPrintable(QString::number(n)));
    if (lowest < 0 || v < values[static_cast<std::size_t>(lowest - 1)]) lowest = n;
    if (highest < 0 || v > values[static_cast<std::size_t>(highest - 1)]) highest = n;
  }
  const double low = values[static_cast<std::size_t>(lowest - 1)];
  const double high = values[static_cast<std::size_t>(highest - 1)];
  // y grows downwards, so the smallest value has the larger y. With equal values there is nothing
  // to compare.
  if (high > low) QVERIFY(chart->PointOfRecord(lowest).y() > chart->PointOfRecord(highest).y());

  const std::vector<double> ticks = Ticks(*chart);
  QVERIFY(ticks.size() >= 2);
  QCOMPARE(static_cast<int>(ticks.size()), chart->Layout().axis.tickTexts.size());
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    QVERIFY(std::isfinite(ticks[i]));
    // Ticks that coincide in double would be drawn as separate lines with the same meaning, so
    // each must be strictly greater than the one before.
    if (i > 0) QVERIFY(ticks[i] > ticks[i - 1]);
  }
  for (const QString& text : chart->Layout().axis.tickTexts) {
    QVERIFY(!text.isEmpty());
    QVERIFY(!text.contains("nan", Qt::CaseInsensitive) &&
            !text.contains("inf", Qt::CaseInsensitive));
  }
  // Something is painted unless every bar has zero height.
  const bool allZero = std::all_of(values.begin(), values.end(),
                                   [](double v) { return v == 0 || !std::isfinite(v); });
  const QImage image = Render(*chart);
  // A bar of value 0 has no area to fill, whereas a line at 0 is still drawn. Bars of nothing but
  // zeros are thus the one case without series pixels; a single record in line mode must leave a
  // mark as well.
  QCOMPARE(CountPixels(image, plot, kSeries) > 0, !(bars && allZero));
}

void HistoryChartTest::paintingDrawsBarsOrAHeavyLine_data() {
  QTest::addColumn<int>("rows");
  // A single record, fewer records than pixel columns and more records than pixel columns each put
  // a different demand on the painting.
  QTest::newRow("1") << 1;
  QTest::newRow("100") << 100;
  QTest::newRow("5000") << 5000;
}

void HistoryChartTest::paintingDrawsBarsOrAHeavyLine() {
  QFETCH(int, rows);
  RecordStore store;
  // Half a sine wave between 10 and 50, highest in the middle. A single record gets sin(pi / 2),
  // about 1, and so a value of about 50.
  Fill(store, rows, [rows](int i) { return 10.0 + 40.0 * std::sin(3.14159 * i / (rows + 1)); });
  chart->DrawHistory(store, kField, true);
  const QRect plot = chart->Layout().plot;
  const int barPixels = CountPixels(Render(*chart), plot, kSeries);
  chart->DrawHistory(store, kField, false);
  const QImage line = Render(*chart);
  const int linePixels = CountPixels(line, plot, kSeries);
  QVERIFY(linePixels > 0);
  // Filled bars cover the area down to zero while a line covers only its own thickness. The factor
  // 3 tells the two apart without relying on exact pixel counts.
  QVERIFY2(barPixels > 3 * linePixels, qPrintable(QString("%1 %2").arg(barPixels).arg(linePixels)));

  // The line is heavy: at least three pixels thick where it runs level.
  store.Clear();
  Fill(store, rows, [](int) { return 7.0; });
  chart->DrawHistory(store, kField, false);
  const QImage level = Render(*chart);
  // Integer division picks the middle record: 1 of 1, 50 of 100 and 2500 of 5000. There the level
  // line is away from its ends.
  const QPoint middle = chart->PointOfRecord((rows + 1) / 2);
  // Only pixels of the full line colour count, so faint antialiased edges do not add to the
  // thickness.
  QVERIFY(VerticalRun(level, middle.x(), middle.y(), kSeries) >= 3);
}

void HistoryChartTest::barsHaveAThinOutline() {
  RecordStore store;
  Fill(store, 10, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  const QImage image = Render(*chart);
  // Bar 6 of 10 has white above it and a tall body below, so the outline, the fill and the plot
  // area can each be probed in one column.
  const QPoint top = chart->PointOfRecord(6);  // the top of bar 6, in its middle
  QCOMPARE(image.pixel(top), kOutline);
  // One pixel below the outline the fill has to begin and one pixel above it the plot area, so the
  // outline is exactly one pixel thick at the top.
  QCOMPARE(image.pixel(top.x(), top.y() + 1), kSeries);
  QCOMPARE(image.pixel(top.x(), top.y() - 1), kPlotWhite);
  QVERIFY(VerticalRun(image, top.x(), top.y() + 1, kSeries) > 20);
}

void HistoryChartTest::aggregationKeepsASingleSpike() {
  // 100 000 records, all zero but one: whatever pixel column it falls on,
  // the spike is painted and hovering it finds that record.
  RecordStore store;
  // The plot is at most 681 columns wide, so each column stands for more than a hundred records.
  // Drawing only every nth record, or an average per column, would lose the spike.
  Fill(store, 100000, [](int i) { return i == 54321 ? 100.0 : 0.0; });
  for (const bool bars : {true, false}) {
    chart->DrawHistory(store, kField, bars);
    const QPoint spike = chart->PointOfRecord(54321);
    const QRect plot = chart->Layout().plot;
    // The highest value is 100 and the axis ends exactly there, so the spike reaches the first
    // pixel row of the plot.
    QCOMPARE(spike.y(), plot.top());
    const QImage image = Render(*chart);
    // Two pixels further down lies past the bar's outline and inside the thick line, so the same
    // probe works for both styles.
    QCOMPARE(image.pixel(spike.x(), spike.y() + 2), kSeries);
    // Many records share this column, so the lookup has to pick the one drawn at this point and
    // not simply the first of the column.
    QCOMPARE(chart->RecordAt(spike), 54321);
    // Half way up the plot only the spike's column is painted.
    const int half = plot.center().y();
    QCOMPARE(image.pixel(spike.x(), half), kSeries);
    // 20 pixels to the side is beyond the width of the line and of the spike's column, and all the
    // records there are 0.
    QCOMPARE(image.pixel(spike.x() - 20, half), kPlotWhite);
  }
}

// Checks the text itself first and then both ways it reaches the screen: a mouse move over a
// record and Qt's tool tip event. Record 50 has no time stamp, so its text goes from the record
// number straight to the value.
void HistoryChartTest::hoverShowsRecordTimeStampAndValue() {
  RecordStore store;
  Fill(
      store, 100, [](int i) { return i + 0.25; },
      [](int i) { return i == 50 ? std::string() : MinuteStamp(i); });
  chart->DrawHistory(store, kField, false);
  QCOMPARE(chart->toolTip(), QString("graphical value"));
  QCOMPARE(chart->HoverText(37), QString("Record 37\n2024-03-01 00:37:00.000 UTC\n37.25 C"));
  QCOMPARE(chart->HoverText(50), QString("Record 50\n50.25 C"));

  chart->show();
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  const QPoint at = chart->PointOfRecord(37);
  // The events are built and sent by hand, so the result does not depend on where the real pointer
  // stands. The global position matters because a tool tip is placed in screen coordinates.
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(chart->mapToGlobal(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(chart, &move);
  // QTRY_COMPARE keeps the event loop running until the text appears, since the tool tip need not
  // be up as soon as the event has been handled.
  QTRY_COMPARE(QToolTip::text(), QString("Record 37\n2024-03-01 00:37:00.000 UTC\n37.25 C"));

  // The tool tip event over a data point gives the record, elsewhere the
  // chart's own tool tip.
  const QPoint other = chart->PointOfRecord(80);
  QHelpEvent overPoint(QEvent::ToolTip, other, chart->mapToGlobal(other));
  QApplication::sendEvent(chart, &overPoint);
  QTRY_COMPARE(QToolTip::text(), QString("Record 80\n2024-03-01 01:20:00.000 UTC\n80.25 C"));
  QToolTip::hideText();
  // (2, 2) lies in the margin outside the plot, so no record is near.
  const QPoint outside(2, 2);
  QHelpEvent overMargin(QEvent::ToolTip, outside, chart->mapToGlobal(outside));
  QApplication::sendEvent(chart, &overMargin);
  QTRY_COMPARE(QToolTip::text(), QString("graphical value"));
}

void HistoryChartTest::clickEmitsTheRecordUnderThePointer() {
  RecordStore store;
  Fill(store, 100, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  QSignalSpy clicked(chart, &HistoryChart::RecordClicked);
  QTest::mouseClick(chart, Qt::LeftButton, {}, chart->PointOfRecord(37));
  QCOMPARE(clicked.count(), 1);
  // takeFirst() also removes the entry, so the spy is empty again before the next click and the
  // final count of 0 covers only the clicks that must do nothing.
  QCOMPARE(clicked.takeFirst().at(0).toInt(), 37);
  // Anywhere in a bar's category column counts as that bar.
  const QRect plot = chart->Layout().plot;
  // The point is near the foot of bar 5, far below its top, which shows that only the x position
  // selects the bar here.
  QTest::mouseClick(chart, Qt::LeftButton, {},
                    QPoint(chart->PointOfRecord(5).x(), plot.bottom() - 1));
  QCOMPARE(clicked.takeFirst().at(0).toInt(), 5);
  // The margins and other buttons do nothing.
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(plot.left() - 2, plot.center().y()));
  QTest::mouseClick(chart, Qt::RightButton, {}, chart->PointOfRecord(37));
  QCOMPARE(clicked.count(), 0);
}

void HistoryChartTest::clickAndHoverFindEveryRecord() {
  // With fewer rows than pixel columns every record's point leads back to it;
  // the first and the last pixel column of the plot give records 1 and N.
  for (const int rows : {1, 7, 41, 333, 600}) {
    RecordStore store;
    Fill(store, rows, [](int i) { return std::sin(i * 0.1); });
    chart->DrawHistory(store, kField, false);
    const QRect plot = chart->Layout().plot;
    // The round trip below needs a pixel column for each record. With more rows than columns
    // several records would share one, and the points could not all differ in x.
    QVERIFY(rows <= plot.width());
    for (int n = 1; n <= rows; ++n) QCOMPARE(chart->RecordAt(chart->PointOfRecord(n)), n);
    QCOMPARE(chart->RecordAt(QPoint(plot.left(), plot.center().y())), 1);
    // right() is the last column inside the plot, so it must give the last record and not 0. With
    // one row both edges give record 1.
    QCOMPARE(chart->RecordAt(QPoint(plot.right(), plot.center().y())), rows);
  }
}

// Zooms step by step about one fixed pixel and checks the record below it after each step, because
// a rounding error too small to see in one step could add up over several.
void HistoryChartTest::zoomAroundThePointerKeepsTheRecordUnderIt() {
  RecordStore store;
  Fill(store, 300, [](int i) { return std::sin(i * 0.05); });
  chart->DrawHistory(store, kField, false);
  QVERIFY(!chart->Zoomed());
  const QRect plot = chart->Layout().plot;
  // In, in, out, out again: the record under the pointer stays under it.
  for (const int record : {37, 150, 281}) {
    chart->ShowAll();
    const int x = chart->PointOfRecord(record).x();
    const QPoint at(x, plot.center().y());
    QCOMPARE(chart->RecordAt(at), record);
    // The running product is 2, 6, 3, 3.75 and 1.5, so 150, 50, 100, 80 and 200 of the 300 records
    // are in view. It never drops to 1, where the ends of the data would fix the view instead of
    // the pointer.
    for (const double factor : {2.0, 3.0, 0.5, 1.25, 0.4}) {
      chart->ZoomAt(x, factor);
      QVERIFY2(chart->RecordAt(at) == record,
               qPrintable(QString("%1 after zooming by %2: %3 (%4 + %5)")
                              .arg(record)
                              .arg(factor)
                              .arg(chart->RecordAt(at))
                              .arg(chart->Layout().first)
                              .arg(chart->Layout().count)));
      // first counts from 0 and record numbers from 1, so the records in view are first + 1 to
      // first + count.
      QVERIFY(chart->Layout().first + 1 <= record &&
              record <= chart->Layout().first + chart->Layout().count);
    }
  }
  chart->ShowAll();
  chart->ZoomAt(plot.center().x(), 4);
  QVERIFY(chart->Zoomed());
  QCOMPARE(chart->Layout().count, 75LL);

  // A million-record view: zooming from one pixel column's records keeps a
  // record of that column under the pointer.
  RecordStore big;
  Fill(big, 1000000, [](int i) { return i % 97; });
  chart->DrawHistory(big, kField, true);
  chart->ShowAll();
  const ChartLayout before = chart->Layout();
  const int column = before.plot.width() / 3;
  // FirstRowOfColumn() gives rows counted from 0, and the next column's first row ends this one.
  // The column thus holds rows begin to end - 1, which are records begin + 1 to end.
  const long long begin = orvilex::FirstRowOfColumn(column, before.count, before.plot.width());
  const long long end = orvilex::FirstRowOfColumn(column + 1, before.count, before.plot.width());
  const int x = before.plot.left() + column;
  // A million records divided by 1.5 about 21 times come to 200. The limit of 40 steps ends the
  // loop even if zooming stops having an effect.
  for (int step = 0; step < 40 && chart->Layout().count > 200; ++step) chart->ZoomAt(x, 1.5);
  QVERIFY(chart->Layout().count <= 200);
  const int under = chart->RecordAt(QPoint(x, before.plot.center().y()));
  QVERIFY2(under >= begin + 1 && under <= end,
           qPrintable(QString("%1 not in %2..%3").arg(under).arg(begin + 1).arg(end)));
  // Zooming in stops at two records.
  for (int step = 0; step < 40; ++step) chart->ZoomAt(x, 2);
  // However often the zoom is repeated, two records remain in view.
  QCOMPARE(chart->Layout().count, 2LL);
}

void HistoryChartTest::wheelZoomsAndDoubleClickShowsAll() {
  RecordStore store;
  Fill(store, 1000, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  const QRect plot = chart->Layout().plot;
  const QPoint at(plot.left() + plot.width() / 4, plot.center().y());
  const int record = chart->RecordAt(at);
  // 120 units are one notch of a wheel, so this event is three notches at once and must zoom by
  // 1.25 three times over.
  QWheelEvent wheel(QPointF(at), QPointF(chart->mapToGlobal(at)), QPoint(), QPoint(0, 3 * 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(chart, &wheel);
  QVERIFY(chart->Zoomed());
  // 1.25 cubed is 1.953125, and 1000 / 1.953125 = 512 records. One notch back gives about 640,
  // which is why the next check asks for more than 512.
  QCOMPARE(chart->Layout().count, std::llround(1000 / std::pow(1.25, 3)));
  // One record of difference is allowed because the start and the count of the view are whole
  // numbers.
  QVERIFY(std::abs(chart->RecordAt(at) - record) <= 1);
  QWheelEvent back(QPointF(at), QPointF(chart->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(chart, &back);
  QVERIFY(chart->Layout().count > 512);
  QTest::mouseDClick(chart, Qt::LeftButton, {}, at);
  QVERIFY(!chart->Zoomed());
  QCOMPARE(chart->Layout().count, 1000LL);
  // The context menu's "Show all" does the same.
  chart->ShowRange(100, 10);
  QVERIFY(chart->Zoomed());
  // Triggering the action runs what the menu entry runs, without opening a menu that would block
  // the test.
  chart->ShowAllAction->trigger();
  QVERIFY(!chart->Zoomed());
  // With this policy Qt builds the context menu from the widget's own actions(), so the list
  // compared below is the menu, in its order.
  QCOMPARE(chart->contextMenuPolicy(), Qt::ActionsContextMenu);
  QStringList texts;
  for (QAction* action : chart->actions())
    if (!action->isSeparator()) texts << action->text();
  QCOMPARE(texts, (QStringList{"Show all", "Time axis", "Save chart as PNG\u2026",
                               "Save chart as SVG\u2026"}));
}

// Pans with whole steps and then by dragging, in both directions. In each case the view stops at
// the first or last record and keeps its count of 50; shrinking at the edge would change the zoom.
void HistoryChartTest::panStopsAtTheEnds() {
  RecordStore store;
  Fill(store, 1000, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  chart->show();
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  // ShowRange() takes a record number counted from 1 and a count, whereas Layout().first counts
  // from 0. Record 1 therefore gives first = 0.
  chart->ShowRange(1, 50);
  chart->PanSteps(-1);
  QCOMPARE(chart->Layout().first, 0LL);
  QCOMPARE(chart->Layout().count, 50LL);
  chart->PanSteps(3);
  // One step is a tenth of the view, here 5 of 50 records, so three steps from 0 lead to 15.
  QCOMPARE(chart->Layout().first, 15LL);
  chart->PanSteps(1000);
  // The last possible start is 1000 - 50 = 950.
  QCOMPARE(chart->Layout().first, 950LL);
  QCOMPARE(chart->Layout().count, 50LL);

  // Dragging: what lies under the pointer follows it, no click is reported,
  // and the view stops at the first record.
  chart->ShowRange(501, 50);
  QSignalSpy clicked(chart, &HistoryChart::RecordClicked);
  const QRect plot = chart->Layout().plot;
  const QPoint from(plot.left() + 100, plot.center().y());
  const int record = chart->RecordAt(from);
  QTest::mousePress(chart, Qt::LeftButton, {}, from);
  // The pointer moves in small steps, as in a real drag. Moving right brings earlier records into
  // view, so first falls below its starting value of 500.
  for (int dx = 10; dx <= 200; dx += 10) QTest::mouseMove(chart, from + QPoint(dx, 0));
  QVERIFY(std::abs(chart->RecordAt(from + QPoint(200, 0)) - record) <= 1);
  QTest::mouseRelease(chart, Qt::LeftButton, {}, from + QPoint(200, 0));
  // The release after a drag must not count as a click, or each pan would also select a record.
  QCOMPARE(clicked.count(), 0);
  QVERIFY(chart->Layout().first < 500);
  // Drag after drag towards the first record: the view stops there.
  for (int drag = 0; drag < 15; ++drag) {
    const int y = plot.center().y();
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(plot.left() + 5, y));
    for (int x = plot.left() + 25; x < plot.right(); x += 20) QTest::mouseMove(chart, QPoint(x, y));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(plot.right() - 5, y));
  }
  QCOMPARE(chart->Layout().first, 0LL);
  QCOMPARE(chart->Layout().count, 50LL);
  QCOMPARE(clicked.count(), 0);
  // Showing all, a drag moves nothing.
  chart->ShowAll();
  QTest::mousePress(chart, Qt::LeftButton, {}, from);
  QTest::mouseMove(chart, from + QPoint(100, 0));
  QTest::mouseRelease(chart, Qt::LeftButton, {}, from + QPoint(100, 0));
  QCOMPARE(chart->Layout().first, 0LL);
  QCOMPARE(chart->Layout().count, 1000LL);
}

void HistoryChartTest::keysZoomPanAndShowAll() {
  RecordStore store;
  Fill(store, 1000, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  chart->show();
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  chart->setFocus();
  QTest::keyClick(chart, Qt::Key_Plus);
  // The key zooms by 1.5: 1000 / 1.5 = 666.7, rounded to 667.
  QCOMPARE(chart->Layout().count, 667LL);
  const long long first = chart->Layout().first;
  QVERIFY(first > 0);
  QTest::keyClick(chart, Qt::Key_Right);
  // A tenth of 667 records is 66.7, and the step takes the whole part, 66.
  QCOMPARE(chart->Layout().first, first + 66);
  QTest::keyClick(chart, Qt::Key_Left);
  QTest::keyClick(chart, Qt::Key_Left);
  // One step right and two left make one step left in all. The view starts near record 167, so it
  // has room for that without reaching the first record.
  QCOMPARE(chart->Layout().first, first - 66);
  QTest::keyClick(chart, Qt::Key_Plus);
  QTest::keyClick(chart, Qt::Key_Minus);
  QVERIFY(chart->Zoomed());
  QTest::keyClick(chart, Qt::Key_Home);
  QVERIFY(!chart->Zoomed());
  QCOMPARE(chart->Layout().first, 0LL);
  QCOMPARE(chart->Layout().count, 1000LL);
  QTest::keyClick(chart, Qt::Key_Minus);  // zooming out past all stays at all
  QCOMPARE(chart->Layout().count, 1000LL);
}

// The same counts and steps as for whole loads of these sizes: the step has to depend on the
// records in view, not on the 100000 in the store.
void HistoryChartTest::labelStepFromTheRecordsInView_data() {
  QTest::addColumn<int>("inView");
  QTest::addColumn<int>("k");
  QTest::newRow("40") << 40 << 1;
  QTest::newRow("41") << 41 << 1;
  QTest::newRow("100") << 100 << 2;
  QTest::newRow("140") << 140 << 4;
}

void HistoryChartTest::labelStepFromTheRecordsInView() {
  QFETCH(int, inView);
  QFETCH(int, k);
  RecordStore store;
  Fill(store, 100000, [](int i) { return i % 13; });
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->Layout().labelStep, 2500);
  chart->ShowRange(50001, inView);
  const ChartLayout& layout = chart->Layout();
  QCOMPARE(layout.count, static_cast<long long>(inView));
  QCOMPARE(layout.labelStep, k);
  // labelStep follows from the count in view, and labelEvery is the distance really used, which
  // may be a multiple of it when the texts need more room.
  QCOMPARE(layout.labelEvery % k, 0);
  // The labelled rows lie in view and count from row 1 in steps of k.
  QVERIFY(!layout.labelledRows.empty());
  QCOMPARE(static_cast<qsizetype>(layout.labelledRows.size()), layout.labels.size());
  for (std::size_t i = 0; i < layout.labelledRows.size(); ++i) {
    const int row = layout.labelledRows[i];
    QVERIFY(row >= 50001 && row < 50001 + inView);
    // Labelled rows are counted from row 1 and not from the edge of the view, so a label stays
    // with its record while the view is panned.
    QCOMPARE((row - 1) % layout.labelEvery, 0);
    QCOMPARE(layout.labels[static_cast<qsizetype>(i)], QString::number(row));
  }
  // Ten records in view: every one is labelled again.
  chart->ShowRange(70001, 10);
  QCOMPARE(chart->Layout().labelledRows, (std::vector<int>{70001, 70002, 70003, 70004, 70005, 70006,
                                                           70007, 70008, 70009, 70010}));
}

void HistoryChartTest::valueAxisFitsTheRecordsInView() {
  RecordStore store;
  // 0..999 rising, one spike of 5000 at record 900.
  Fill(store, 1000, [](int i) { return i == 900 ? 5000.0 : i - 1.0; });
  chart->DrawHistory(store, kField, false);
  QVERIFY(chart->Layout().axis.high >= 5000);
  chart->ShowRange(201, 100);  // values 200..299
  QVERIFY(chart->Layout().axis.low >= 150 && chart->Layout().axis.low <= 200);
  QVERIFY(chart->Layout().axis.high >= 299 && chart->Layout().axis.high <= 350);
  // Bars keep zero in range.
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->Layout().axis.low, 0.0L);
  QVERIFY(chart->Layout().axis.high >= 299 && chart->Layout().axis.high < 1000);
}

// Separates what keeps a zoom from what ends it: another field, another style and appended records
// keep it, while StartNewLoad() returns to the full view.
void HistoryChartTest::zoomStaysAcrossFieldAndStyle() {
  RecordStore store;
  Fill(store, 5000, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  chart->ShowRange(1001, 300);
  // Field 20 holds -1 in every record, so the value axis changes completely while the view must
  // not.
  chart->DrawHistory(store, 20, true);
  QCOMPARE(chart->Layout().first, 1000LL);
  QCOMPARE(chart->Layout().count, 300LL);
  chart->DrawHistory(store, 20, false);
  QCOMPARE(chart->Layout().first, 1000LL);
  QCOMPARE(chart->Layout().count, 300LL);
  // Records appended to the load keep the zoom; a view of all grows with them.
  Fill(store, 100, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->Layout().first, 1000LL);
  chart->ShowAll();
  Fill(store, 100, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  // 5000 + 100 + 100 records. A view that shows everything is not kept as a fixed range of
  // records, so it grows with the load.
  QCOMPARE(chart->Layout().count, 5200LL);
  // A new load shows all again; a smaller load never leaves the view outside it.
  chart->ShowRange(4001, 100);
  chart->StartNewLoad();
  QVERIFY(!chart->Zoomed());
  QCOMPARE(chart->RowCount(), 0);  // nothing of the earlier load until the new one is charted
  chart->DrawHistory(store, kField, true);
  chart->ShowRange(4001, 100);
  // The store shrinks from 5200 to 50 records without StartNewLoad(), while the view still asks
  // for records 4001 to 4100. DrawHistory() has to bring it back inside the load.
  store.Clear();
  Fill(store, 50, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->Layout().first + chart->Layout().count <= 50, true);
  // A record out of view has the point (-1, -1), so an x of 0 or more shows that the last record
  // is visible.
  QVERIFY(chart->PointOfRecord(50).x() >= 0);
}

void HistoryChartTest::timeAxisPlacesRecordsByReceptionTime() {
  // Three passes of 30 records, 10 s apart, 100 minutes between passes, then
  // 5 records without a reception time and one out of order.
  RecordStore store;
  std::vector<std::int64_t> times;
  for (int pass = 0; pass < 3; ++pass)
    for (int i = 0; i < 30; ++i)
      times.push_back(k20240301 + 10 * 3600000LL + pass * 6000000LL + i * 10000LL);
  Fill(
      store, 96, [](int i) { return 10.0 + i % 7; },
      [&](int i) {
        if (i <= 90) return StampAt(times[static_cast<std::size_t>(i - 1)]);
        // Records 91, 93 and 95 have no stamp, and 92 and 94 have one with hour 25. Both kinds
        // count as having no reception time, which makes the 5 in the note.
        if (i <= 95) return i % 2 ? std::string() : std::string("2024-03-01 25:00:00 UTC");
        // The last record in the store is the earliest in time, so placing records by time cannot
        // rely on the store's order.
        return StampAt(times[0] - 60000);  // a minute before the first pass
      });
  chart->DrawHistory(store, kField, true);
  chart->SetTimeAxis(true);
  QVERIFY(chart->TimeAxisAction->isChecked());
  const ChartLayout& layout = chart->Layout();
  QVERIFY(layout.timeAxis);
  QCOMPARE(layout.count, 91LL);
  QCOMPARE(layout.withoutTime, 5);
  QCOMPARE(layout.note, QString("5 records without reception time not shown"));
  for (int n = 91; n <= 95; ++n) QCOMPARE(chart->PointOfRecord(n), QPoint(-1, -1));
  // x grows in proportion to the time: 10 s give the same distance anywhere.
  const int x1 = chart->PointOfRecord(1).x(), x30 = chart->PointOfRecord(30).x();
  const int x31 = chart->PointOfRecord(31).x(), x90 = chart->PointOfRecord(90).x();
  QVERIFY(chart->PointOfRecord(96).x() < x1);
  // Records 1 and 90 set the scale in pixels per millisecond. The others may miss their place on
  // it by one pixel because points are rounded to whole pixels.
  const double perMs = static_cast<double>(x90 - x1) / static_cast<double>(times[89] - times[0]);
  for (int n = 1; n <= 90; ++n) {
    const double expected =
        x1 + perMs * static_cast<double>(times[static_cast<std::size_t>(n - 1)] - times[0]);
    QVERIFY2(std::abs(chart->PointOfRecord(n).x() - expected) <= 1.0,
             qPrintable(QString::number(n)));
  }
  // The gap lasts 6000 - 290 = 5710 s against 290 s for a pass, almost 20 times as long. Asking
  // for 10 leaves room for rounding.
  QVERIFY(x31 - x30 > 10 * (x30 - x1));  // the gap between passes shows
  // Labels: hh:mm within one day, on round times.
  QVERIFY(!layout.labels.isEmpty());
  for (const QString& label : layout.labels)
    QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d$").match(label).hasMatch(), qPrintable(label));
  for (const std::int64_t tick : layout.timeTicks) QCOMPARE(tick % 60000, 0LL);
  // Hover and click find the records by their place.
  for (const int n : {1, 17, 30, 31, 60, 90, 96})
    QCOMPARE(chart->RecordAt(chart->PointOfRecord(n)), n);
  // The second line of the hover text is the time stamp. times[30] is the first record of the
  // second pass, 11:40:00.
  QCOMPARE(chart->HoverText(31).section('\n', 1, 1), QString::fromStdString(StampAt(times[30])));
  // Nothing is painted between the passes, as bars or as a line.
  const int middle = (x30 + x31) / 2;
  for (const bool bars : {true, false}) {
    chart->DrawHistory(store, kField, bars);
    const QImage image = Render(*chart);
    const QRect plot = chart->Layout().plot;
    // The strip is 7 pixels wide around the middle of the gap. The line has to break between
    // passes; joining records 30 and 31 would suggest values that were never received.
    QCOMPARE(CountPixels(image, QRect(middle - 3, plot.top(), 7, plot.height()), kSeries), 0);
    QVERIFY(CountPixels(image, QRect(x1, plot.top(), x30 - x1 + 1, plot.height()), kSeries) > 0);
  }
  // Zooming by time, and back to record numbers with the same records in view.
  chart->ShowTimes(times[30], times[59]);
  QCOMPARE(chart->Layout().count, 30LL);
  chart->SetTimeAxis(false);
  QVERIFY(!chart->TimeAxisAction->isChecked());
  QVERIFY(chart->Layout().note.isEmpty());
  // Back on the record axis the view covers the same records, so it starts at record 31, which is
  // 30 counted from 0.
  QCOMPARE(chart->Layout().first, 30LL);
  QCOMPARE(chart->Layout().count, 30LL);
}

void HistoryChartTest::timeAxisLabelsCarryTheDateOverDays() {
  RecordStore store;
  // One record an hour over three days.
  Fill(
      store, 72, [](int i) { return i; },
      [](int i) { return StampAt(k20240301 + (i - 1) * 3600000LL); });
  chart->DrawHistory(store, kField, false);
  // Goes through the menu action here, where the other tests call SetTimeAxis(), so both ways of
  // switching are covered.
  chart->TimeAxisAction->trigger();
  QVERIFY(chart->TimeAxis());
  const ChartLayout& layout = chart->Layout();
  QCOMPARE(layout.withoutTime, 0);
  QVERIFY(layout.note.isEmpty());
  QVERIFY(layout.labels.size() >= 2);
  for (const QString& label : layout.labels) {
    // The last record is from 23:00 on 3 March, but a label may fall on the midnight after it, so
    // the pattern admits 4 March. The time part may be missing.
    QVERIFY2(QRegularExpression("^2024-03-0[1-4]( \\d\\d:\\d\\d)?$").match(label).hasMatch(),
             qPrintable(label));
  }
  QVERIFY(layout.labels.front() != layout.labels.back());
  // Zoomed to a few hours the date goes.
  chart->ShowTimes(k20240301 + 30 * 3600000LL, k20240301 + 34 * 3600000LL);
  for (const QString& label : chart->Layout().labels) {
    QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d$").match(label).hasMatch(), qPrintable(label));
  }
  QCOMPARE(chart->Layout().count, 5LL);
}

void HistoryChartTest::timeAxisOfALongLoad() {
  // 100 000 records, long enough to have their times read in parts: runs of
  // five records share one time-stamp text (runs cross the parts), every
  // 997th record has none. The record of the highest value has no time.
  RecordStore store;
  // Integer division makes the runs: records 1 to 5 give 0 ms, 6 to 10 give 10000 ms, and so on up
  // to 199990000 ms for record 100000.
  const auto timeOf = [](int i) { return k20240301 + (i - 1) / 5 * 10000LL; };
  Fill(
      store, 100000, [](int i) { return i == 2991    ? 5000.0
                                        : i == 50000 ? 1000.0
                                                     : i % 100; },
      [&](int i) { return i % 997 == 0 ? std::string() : StampAt(timeOf(i)); });
  chart->DrawHistory(store, kField, true);
  chart->SetTimeAxis(true);
  const ChartLayout& layout = chart->Layout();
  // 100000 / 997 is 100.3, so 100 records have no time and 99900 remain.
  QCOMPARE(layout.withoutTime, 100);
  QCOMPARE(layout.count, 99900LL);
  // The axis fits the timed records only: 1000 in range, 5000 not.
  const std::vector<double> ticks = Ticks(*chart);
  QVERIFY(!ticks.empty());
  QVERIFY(ticks.back() >= 1000 && ticks.back() < 5000);
  // The view spans the load's times, and every record lies where its own
  // time puts it.
  const std::int64_t span = timeOf(100000) - timeOf(1);
  // The view may reach a little past the data at both ends, but by less than a twentieth of the
  // span.
  QVERIFY(layout.timeFirst <= timeOf(1) && timeOf(1) - layout.timeFirst < span / 20);
  QVERIFY(layout.timeLast >= timeOf(100000) && layout.timeLast - timeOf(100000) < span / 20);
  const int x1 = chart->PointOfRecord(1).x(), xLast = chart->PointOfRecord(100000).x();
  QVERIFY(xLast - x1 > layout.plot.width() / 2);
  const double perMs =
      static_cast<double>(xLast - x1) / static_cast<double>(timeOf(100000) - timeOf(1));
  // Every record is checked, not a sample, because an error where two parts meet would touch only
  // a few records.
  for (int n = 1; n <= 100000; ++n) {
    if (n % 997 == 0) {
      QCOMPARE(chart->PointOfRecord(n), QPoint(-1, -1));
      continue;
    }
    const double expected = x1 + perMs * static_cast<double>(timeOf(n) - timeOf(1));
    QVERIFY2(std::abs(chart->PointOfRecord(n).x() - expected) <= 1.0,
             qPrintable(QString::number(n)));
  }
  QCOMPARE(chart->PointOfRecord(2991), QPoint(-1, -1));
}

// With nothing to place in time, the chart behaves like an empty one for lookup, ticks and
// painting, though the store holds 20 records.
void HistoryChartTest::timeAxisWithoutAnyReceptionTime() {
  RecordStore store;
  Fill(store, 20, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  chart->SetTimeAxis(true);
  QCOMPARE(chart->Layout().count, 0LL);
  QVERIFY(chart->Layout().axis.ticks.empty());
  QCOMPARE(chart->RecordAt(chart->Layout().plot.center()), 0);
  QCOMPARE(chart->PointOfRecord(1), QPoint(-1, -1));
  const QImage image = Render(*chart);
  QCOMPARE(CountPixels(image, chart->Layout().plot, kSeries), 0);
  // The note in the plot says why it is empty.
  QCOMPARE(chart->Layout().note, QString("No record has a reception time"));
  // The plot must contain some pixels that are not white. As no series is painted, they show that
  // the note was really drawn.
  QVERIFY(CountPixels(image, chart->Layout().plot, kPlotWhite) <
          chart->Layout().plot.width() * chart->Layout().plot.height());
  // Zooming and panning a view of no records must have no effect; there is no record count or time
  // span to scale.
  chart->ZoomAt(100, 2);
  chart->PanSteps(1);
  QCOMPARE(chart->Layout().count, 0LL);
}

void HistoryChartTest::timeAxisReadsOnlyTheChartedRecords() {
  // While a load runs the store grows between two charts, and a new load
  // empties it: the time axis shows the charted records and no others.
  RecordStore store;
  Fill(
      store, 100, [](int i) { return i; }, [](int i) { return StampAt(k20240301 + i * 10000LL); });
  chart->DrawHistory(store, kField, false);
  // These become records 101 to 150, with times before all the others. They are in the store but
  // not charted, because DrawHistory() has not run since.
  Fill(
      store, 50, [](int i) { return -i; }, [](int i) { return StampAt(k20240301 - i * 10000LL); });
  // Switching to the time axis reads the time stamps from the store, which is longer than the
  // chart by now. Only the 100 charted records may be taken.
  chart->SetTimeAxis(true);
  QCOMPARE(chart->Layout().count, 100LL);
  QCOMPARE(chart->Layout().withoutTime, 0);
  QCOMPARE(chart->PointOfRecord(120), QPoint(-1, -1));
  Render(*chart);
  chart->DrawHistory(store, kField, false);
  QCOMPARE(chart->Layout().count, 150LL);
  // Record 120 is the 20th of the second batch, 200 s before midnight, and record 1 is 10 s after
  // it, so 120 must lie to the left.
  QVERIFY(chart->PointOfRecord(120).x() < chart->PointOfRecord(1).x());
  // Emptied under the chart, then a smaller load.
  store.Clear();
  chart->ShowTimes(k20240301, k20240301 + 500000);
  Render(*chart);
  QCOMPARE(chart->Layout().count, 0LL);
  Fill(
      store, 20, [](int i) { return i; }, MinuteStamp);
  chart->DrawHistory(store, kField, true);
  // The range asked for above ends at 00:08:20, but the new stamps run to 00:20 and all 20 records
  // are shown, so a range set on the emptied store must not carry over.
  QCOMPARE(chart->Layout().count, 20LL);
  QCOMPARE(chart->RecordAt(chart->PointOfRecord(20)), 20);
}

void HistoryChartTest::markerFollowsTheMarkedRecord() {
  const QRgb marker = qRgb(230, 100, 0);
  RecordStore store;
  Fill(store, 100, [](int i) { return 10 + i % 5; });
  for (const bool bars : {true, false}) {
    chart->DrawHistory(store, kField, bars);
    // Record 0 stands for no marker, which also removes the one left from the round before.
    chart->SetMarkedRecord(0);
    const QRect plot = chart->Layout().plot;
    QCOMPARE(CountPixels(Render(*chart), plot, marker), 0);
    // The first, a middle and the last record, since a marker at the edge of the plot could be
    // clipped or shifted.
    for (const int n : {1, 37, 100}) {
      chart->SetMarkedRecord(n);
      QCOMPARE(chart->MarkedRecord(), n);
      const QImage image = Render(*chart);
      const int x = chart->PointOfRecord(n).x();
      // Only more than half of the column has to show the marker colour, so the chart's own
      // painting may cover part of it.
      QVERIFY2(CountPixels(image, QRect(x, plot.top() + 1, 1, plot.height() - 2), marker) >
                   plot.height() / 2,
               qPrintable(QString::number(n)));
      QCOMPARE(CountPixels(
                   image,
                   QRect(plot.left(), plot.top(), std::max(0, x - 8 - plot.left()), plot.height()),
                   marker),
               0);
    }
  }
  // Out of view: no marker.
  chart->ShowRange(50, 20);
  chart->SetMarkedRecord(10);
  QCOMPARE(CountPixels(Render(*chart), chart->Layout().plot, marker), 0);
}

void HistoryChartTest::lineIsAntialiased() {
  RecordStore store;
  // Squares give segments of different slopes, so many line pixels fall between whole pixel
  // positions.
  Fill(store, 12, [](int i) { return i * i; });
  chart->DrawHistory(store, kField, false);
  const QImage image = Render(*chart);
  const QRect plot = chart->Layout().plot;
  // Along a sloped line some pixels are blends of the line and the white.
  int blended = 0;
  for (int y = plot.top() + 1; y < plot.bottom(); ++y) {
    for (int x = plot.left() + 1; x < plot.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      // A half-and-half blend of line and white is about (148, 168, 228). Asking for more blue
      // than red leaves out greys such as grid lines or black edges, where both are equal.
      if (p != kSeries && p != kPlotWhite && qBlue(p) > qRed(p) && qRed(p) > 40 && qRed(p) < 250)
        ++blended;
    }
  }
  QVERIFY2(blended > 50, qPrintable(QString::number(blended)));
}

// Saves one chart in both formats and checks that saving leaves the widget as it was. The
// temporary directory removes the files when the test ends.
void HistoryChartTest::savedPicturesHaveTheChartsSizeAndTitle() {
  QTemporaryDir dir;
  RecordStore store;
  Fill(
      store, 200, [](int i) { return i % 17; }, MinuteStamp);
  chart->DrawHistory(store, kField, true);
  const QString title = QStringLiteral("Sat surface+X (C)");
  // Taken before saving, to be compared with the same rendering afterwards.
  const QImage shown = Render(*chart);

  const QString png = dir.filePath("chart.png");
  QVERIFY(chart->SavePicture(png, title));
  const QImage saved(png);
  // The title must not make the picture larger; the plot in the saved picture gives up the room
  // for it.
  QCOMPARE(saved.size(), QSize(kChartWidth, kChartHeight));
  // The title is also stored as text in the PNG under the key "Title", where it can be read
  // without looking at the pixels.
  QCOMPARE(saved.text("Title"), title);
  // The title stands above the plot, in dark text; the chart on screen has none.
  const int plotTop = chart->Layout().plot.top();
  // Counts pixels darker than grey level 100 in the top rows. The series blue has a grey level
  // below 100 too, so the height passed in has to end above the plot.
  auto darkPixels = [](const QImage& image, int height) {
    int dark = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 100) ++dark;
    return dark;
  };
  QVERIFY(darkPixels(saved.convertToFormat(QImage::Format_RGB32), 16) > 30);
  QCOMPARE(darkPixels(shown, 6), 0);
  QCOMPARE(chart->Layout().plot.top(), plotTop);  // the chart on screen is unchanged
  // Equality of all pixels shows that neither the title nor a changed layout stays behind in the
  // widget.
  QCOMPARE(Render(*chart), shown);

  const QString svg = dir.filePath("chart.svg");
  QVERIFY(chart->SavePicture(svg, title));
  QFile file(svg);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  QVERIFY(text.contains("<svg"));
  QVERIFY(text.contains("viewBox=\"0 0 681 289\""));
  // 681 x 289 CSS pixels (96 to the inch).
  const QRegularExpressionMatch size =
      QRegularExpression("width=\"([0-9.]+)mm\" height=\"([0-9.]+)mm\"")
          .match(QString::fromUtf8(text));
  QVERIFY(size.hasMatch());
  // At 96 pixels to the inch, 681 pixels are 180.18 mm and 289 are 76.46 mm. Rounding after the
  // way back absorbs the few decimals written to the file.
  QCOMPARE(std::lround(size.captured(1).toDouble() / 25.4 * 96), 681L);
  QCOMPARE(std::lround(size.captured(2).toDouble() / 25.4 * 96), 289L);
  QVERIFY(text.contains("<title>Sat surface+X (C)</title>"));
  // The text element may or may not have a line break after its content, so both forms are
  // accepted.
  QVERIFY(text.contains(">Sat surface+X (C)</text>") ||
          text.contains(">Sat surface+X (C)\n</text>"));

  // A place that cannot be written: false.
  QVERIFY(!chart->SavePicture(dir.filePath("no/such/dir/chart.png"), title));
  QVERIFY(!chart->SavePicture(dir.filePath("no/such/dir/chart.svg"), title));
}

// Creates the QApplication that widgets need and runs all the test slots. The moc output is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(HistoryChartTest)
#include "history_chart_test.moc"
