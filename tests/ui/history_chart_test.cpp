// The history chart: rows, category labels and their spacing, bars and line,
// the value axis, painting at any size of data, hover texts and clicks.

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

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

using orvilex::HistoryChart;
using orvilex::kFieldCount;
using orvilex::RecordStore;

// The chart's size inside Frame1 (10215 x 4335 twips at 15 twips a pixel).
constexpr int kChartWidth = 681;
constexpr int kChartHeight = 289;
constexpr int kField = 17;  // "Sat surface+X", unit "C"

// Colours the chart paints with: bar fill and line, bar outline, plot area.
const QRgb kSeries = qRgb(40, 80, 200);
const QRgb kOutline = qRgb(0, 0, 0);
const QRgb kPlotWhite = qRgb(255, 255, 255);

// Appends `count` records whose field kField is value(i) for i = 1..count
// (the other fields hold -1) and whose time stamp is stamp(i).
void Fill(RecordStore& store, int count, const std::function<double(int)>& value,
          const std::function<std::string(int)>& stamp = {}) {
  std::array<double, kFieldCount> values;
  values.fill(-1);
  for (int i = 1; i <= count; ++i) {
    values[kField] = value(i);
    store.Append(stamp ? stamp(i) : std::string(), 0, 0, 0, values.data());
  }
}

std::string MinuteStamp(int i) {  // "2024-03-01 hh:mm:00.000 UTC", one minute per record
  char text[64];
  std::snprintf(text, sizeof text, "2024-03-01 %02d:%02d:00.000 UTC", (i / 60) % 24, i % 60);
  return text;
}

std::vector<double> Ticks(const HistoryChart& chart) {
  const std::vector<long double>& ticks = chart.Layout().axis.ticks;
  return std::vector<double>(ticks.begin(), ticks.end());
}

QImage Render(HistoryChart& chart) { return chart.grab().toImage().convertToFormat(QImage::Format_RGB32); }

int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixel(x, y) == colour) ++count;
  return count;
}

// Length of the run of `colour` pixels through (x, y) in column x.
int VerticalRun(const QImage& image, int x, int y, QRgb colour) {
  if (image.pixel(x, y) != colour) return 0;
  int top = y, bottom = y;
  while (top > 0 && image.pixel(x, top - 1) == colour) --top;
  while (bottom + 1 < image.height() && image.pixel(x, bottom + 1) == colour) ++bottom;
  return bottom - top + 1;
}

}  // namespace

class HistoryChartTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    chart = new HistoryChart;
    chart->resize(kChartWidth, kChartHeight);
  }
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

 private:
  HistoryChart* chart = nullptr;
};

void HistoryChartTest::rowsAndLabelsFollowTheStore() {
  RecordStore store;
  Fill(store, 140, [](int i) { return i * 0.5; },
       [](int i) { return i <= 70 ? MinuteStamp(i) : std::string(); });
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->RowCount(), 140);
  const orvilex::ChartLayout& layout = chart->Layout();
  QCOMPARE(layout.labelStep, 4);
  // Every 4th row from row 1: hh:mm while the records have time stamps,
  // the record number after.
  QCOMPARE(layout.labelledRows.front(), 1);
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
  QCOMPARE(chart->Layout().labels.back(), QString("41"));
}

void HistoryChartTest::labelSpacingAtTheWindowSize_data() {
  QTest::addColumn<int>("rows");
  QTest::addColumn<std::vector<int>>("firstLabelled");
  QTest::addColumn<int>("labelCount");
  QTest::newRow("40") << 40 << std::vector<int>{1, 2, 3} << 40;
  QTest::newRow("41") << 41 << std::vector<int>{1, 2, 3} << 41;
  QTest::newRow("100") << 100 << std::vector<int>{1, 3, 5} << 50;
  QTest::newRow("140") << 140 << std::vector<int>{1, 5, 9} << 35;
  QTest::newRow("100000") << 100000 << std::vector<int>{1, 2501, 5001} << 40;
}

void HistoryChartTest::labelSpacingAtTheWindowSize() {
  QFETCH(int, rows);
  QFETCH(std::vector<int>, firstLabelled);
  QFETCH(int, labelCount);
  RecordStore store;
  Fill(store, rows, [](int i) { return i % 7; }, MinuteStamp);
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
    QVERIFY(chart->PointOfRecord(labelled[i]).x() - chart->PointOfRecord(labelled[i - 1]).x() > thickness);
  }
}

void HistoryChartTest::fewRowsAreLabelledWithoutOverlap() {
  RecordStore store;
  Fill(store, 10, [](int i) { return i; }, MinuteStamp);
  chart->DrawHistory(store, kField, true);
  // Ten labels fit side by side.
  QCOMPARE(chart->Layout().labelledRows, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  QVERIFY(!chart->Layout().labelsRotated);

  // In a narrow chart forty labels are thinned out automatically so that
  // upright texts do not touch.
  store.Clear();
  Fill(store, 40, [](int i) { return i; }, MinuteStamp);
  chart->DrawHistory(store, kField, true);
  chart->resize(200, kChartHeight);
  const std::vector<int> labelled = chart->Layout().labelledRows;
  QVERIFY(labelled.size() > 1);
  QVERIFY(labelled.size() < 40);
  QCOMPARE(labelled.front(), 1);
  const int thickness = QFontMetrics(chart->font()).tightBoundingRect("00:00").height();
  QVERIFY(chart->PointOfRecord(labelled[1]).x() - chart->PointOfRecord(labelled[0]).x() > thickness);
  QCOMPARE(labelled[1] - labelled[0], labelled[2] - labelled[1]);
  QCOMPARE(chart->Layout().labelStep, 1);
}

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
  Fill(store, rows, [](int i) { return 100.0 + i; }, MinuteStamp);
  const QRect corner(kChartWidth - 30, kChartHeight - 17, 30, 17);
  const QRgb background = Render(*chart).pixel(kChartWidth - 1, kChartHeight - 1);
  chart->SetCornerReserve(corner.size());
  chart->DrawHistory(store, kField, bars);
  const QImage image = Render(*chart);
  QCOMPARE(CountPixels(image, corner, background), corner.width() * corner.height());
  QCOMPARE(chart->Layout().labelledRows.back(), 1 + (rows - 1) / chart->Layout().labelStep * chart->Layout().labelStep);
}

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
  chart->resize(kChartWidth, 200);
  RecordStore store;
  Fill(store, 101, [](int i) { return (i - 1) * 10.0; });  // 0 .. 1000
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->Layout().axis.tickTexts, (QStringList{"0", "200", "400", "600", "800", "1000"}));
  QCOMPARE(Ticks(*chart), (std::vector<double>{0, 200, 400, 600, 800, 1000}));

  // Line mode spans the values only; bars grow from zero.
  store.Clear();
  Fill(store, 2, [](int i) { return i == 1 ? 0.12 : 0.47; });
  chart->DrawHistory(store, kField, false);
  QCOMPARE(chart->Layout().axis.tickTexts, (QStringList{"0.1", "0.2", "0.3", "0.4", "0.5"}));
  chart->DrawHistory(store, kField, true);
  QCOMPARE(chart->Layout().axis.tickTexts.front(), QString("0.0"));

  // Negative values.
  store.Clear();
  Fill(store, 3, [](int i) { return -250.0 * i; });  // -250 .. -750
  chart->DrawHistory(store, kField, false);
  QCOMPARE(chart->Layout().axis.tickTexts, (QStringList{"-800", "-700", "-600", "-500", "-400", "-300", "-200"}));
}

void HistoryChartTest::anyFiniteValuesMapIntoThePlot_data() {
  QTest::addColumn<std::vector<double>>("values");
  QTest::addColumn<bool>("bars");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  QTest::newRow("all equal, line") << std::vector<double>(50, 21.5) << false;
  QTest::newRow("all equal, bars") << std::vector<double>(50, 21.5) << true;
  QTest::newRow("all zero, line") << std::vector<double>(50, 0.0) << false;
  QTest::newRow("all zero, bars") << std::vector<double>(50, 0.0) << true;
  QTest::newRow("one record") << std::vector<double>{-3.25} << false;
  QTest::newRow("extremes, line") << std::vector<double>{-DBL_MAX, 0.0, DBL_MAX} << false;
  QTest::newRow("extremes, bars") << std::vector<double>{DBL_MAX, -DBL_MAX, DBL_MAX} << true;
  QTest::newRow("huge and equal") << std::vector<double>{DBL_MAX, DBL_MAX} << false;
  QTest::newRow("huge negative, bars") << std::vector<double>{-DBL_MAX, -1e300} << true;
  QTest::newRow("denormals") << std::vector<double>{5e-324, 1e-323, 0.0} << false;
  QTest::newRow("tiny span at a large value") << std::vector<double>{1e15, 1e15 + 0.125} << false;
  QTest::newRow("not a number among them") << std::vector<double>{1.0, nan, inf, -inf, 3.0} << false;
}

void HistoryChartTest::anyFiniteValuesMapIntoThePlot() {
  QFETCH(std::vector<double>, values);
  QFETCH(bool, bars);
  RecordStore store;
  Fill(store, static_cast<int>(values.size()), [&](int i) { return values[static_cast<std::size_t>(i - 1)]; });
  chart->DrawHistory(store, kField, bars);
  const QRect plot = chart->Layout().plot;
  QVERIFY(plot.width() > 100 && plot.height() > 100);

  int lowest = -1, highest = -1;  // records with the smallest and largest finite value
  for (int n = 1; n <= static_cast<int>(values.size()); ++n) {
    const double v = values[static_cast<std::size_t>(n - 1)];
    if (!std::isfinite(v)) {
      QCOMPARE(chart->PointOfRecord(n), QPoint(-1, -1));
      continue;
    }
    QVERIFY2(plot.contains(chart->PointOfRecord(n)), qPrintable(QString::number(n)));
    if (lowest < 0 || v < values[static_cast<std::size_t>(lowest - 1)]) lowest = n;
    if (highest < 0 || v > values[static_cast<std::size_t>(highest - 1)]) highest = n;
  }
  const double low = values[static_cast<std::size_t>(lowest - 1)];
  const double high = values[static_cast<std::size_t>(highest - 1)];
  if (high > low) QVERIFY(chart->PointOfRecord(lowest).y() > chart->PointOfRecord(highest).y());

  const std::vector<double> ticks = Ticks(*chart);
  QVERIFY(ticks.size() >= 2);
  QCOMPARE(static_cast<int>(ticks.size()), chart->Layout().axis.tickTexts.size());
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    QVERIFY(std::isfinite(ticks[i]));
    if (i > 0) QVERIFY(ticks[i] > ticks[i - 1]);
  }
  for (const QString& text : chart->Layout().axis.tickTexts) {
    QVERIFY(!text.isEmpty());
    QVERIFY(!text.contains("nan", Qt::CaseInsensitive) && !text.contains("inf", Qt::CaseInsensitive));
  }
  // Something is painted unless every bar has zero height.
  const bool allZero = std::all_of(values.begin(), values.end(), [](double v) { return v == 0 || !std::isfinite(v); });
  const QImage image = Render(*chart);
  QCOMPARE(CountPixels(image, plot, kSeries) > 0, !(bars && allZero));
}

void HistoryChartTest::paintingDrawsBarsOrAHeavyLine_data() {
  QTest::addColumn<int>("rows");
  QTest::newRow("1") << 1;
  QTest::newRow("100") << 100;
  QTest::newRow("5000") << 5000;
}

void HistoryChartTest::paintingDrawsBarsOrAHeavyLine() {
  QFETCH(int, rows);
  RecordStore store;
  Fill(store, rows, [rows](int i) { return 10.0 + 40.0 * std::sin(3.14159 * i / (rows + 1)); });
  chart->DrawHistory(store, kField, true);
  const QRect plot = chart->Layout().plot;
  const int barPixels = CountPixels(Render(*chart), plot, kSeries);
  chart->DrawHistory(store, kField, false);
  const QImage line = Render(*chart);
  const int linePixels = CountPixels(line, plot, kSeries);
  QVERIFY(linePixels > 0);
  QVERIFY2(barPixels > 3 * linePixels, qPrintable(QString("%1 %2").arg(barPixels).arg(linePixels)));

  // The line is heavy: at least three pixels thick where it runs level.
  store.Clear();
  Fill(store, rows, [](int) { return 7.0; });
  chart->DrawHistory(store, kField, false);
  const QImage level = Render(*chart);
  const QPoint middle = chart->PointOfRecord((rows + 1) / 2);
  QVERIFY(VerticalRun(level, middle.x(), middle.y(), kSeries) >= 3);
}

void HistoryChartTest::barsHaveAThinOutline() {
  RecordStore store;
  Fill(store, 10, [](int i) { return i; });
  chart->DrawHistory(store, kField, true);
  const QImage image = Render(*chart);
  const QPoint top = chart->PointOfRecord(6);  // the top of bar 6, in its middle
  QCOMPARE(image.pixel(top), kOutline);
  QCOMPARE(image.pixel(top.x(), top.y() + 1), kSeries);
  QCOMPARE(image.pixel(top.x(), top.y() - 1), kPlotWhite);
  QVERIFY(VerticalRun(image, top.x(), top.y() + 1, kSeries) > 20);
}

void HistoryChartTest::aggregationKeepsASingleSpike() {
  // 100 000 records, all zero but one: whatever pixel column it falls on,
  // the spike is painted and hovering it finds that record.
  RecordStore store;
  Fill(store, 100000, [](int i) { return i == 54321 ? 100.0 : 0.0; });
  for (const bool bars : {true, false}) {
    chart->DrawHistory(store, kField, bars);
    const QPoint spike = chart->PointOfRecord(54321);
    const QRect plot = chart->Layout().plot;
    QCOMPARE(spike.y(), plot.top());
    const QImage image = Render(*chart);
    QCOMPARE(image.pixel(spike.x(), spike.y() + 2), kSeries);
    QCOMPARE(chart->RecordAt(spike), 54321);
    // Half way up the plot only the spike's column is painted.
    const int half = plot.center().y();
    QCOMPARE(image.pixel(spike.x(), half), kSeries);
    QCOMPARE(image.pixel(spike.x() - 20, half), kPlotWhite);
  }
}

void HistoryChartTest::hoverShowsRecordTimeStampAndValue() {
  RecordStore store;
  Fill(store, 100, [](int i) { return i + 0.25; }, [](int i) { return i == 50 ? std::string() : MinuteStamp(i); });
  chart->DrawHistory(store, kField, false);
  QCOMPARE(chart->toolTip(), QString("graphical value"));
  QCOMPARE(chart->HoverText(37), QString("Record 37\n2024-03-01 00:37:00.000 UTC\n37.25 C"));
  QCOMPARE(chart->HoverText(50), QString("Record 50\n50.25 C"));

  chart->show();
  QVERIFY(QTest::qWaitForWindowExposed(chart));
  const QPoint at = chart->PointOfRecord(37);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(chart->mapToGlobal(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(chart, &move);
  QTRY_COMPARE(QToolTip::text(), QString("Record 37\n2024-03-01 00:37:00.000 UTC\n37.25 C"));

  // The tool tip event over a data point gives the record, elsewhere the
  // chart's own tool tip.
  const QPoint other = chart->PointOfRecord(80);
  QHelpEvent overPoint(QEvent::ToolTip, other, chart->mapToGlobal(other));
  QApplication::sendEvent(chart, &overPoint);
  QTRY_COMPARE(QToolTip::text(), QString("Record 80\n2024-03-01 01:20:00.000 UTC\n80.25 C"));
  QToolTip::hideText();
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
  QCOMPARE(clicked.takeFirst().at(0).toInt(), 37);
  // Anywhere in a bar's category column counts as that bar.
  const QRect plot = chart->Layout().plot;
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(chart->PointOfRecord(5).x(), plot.bottom() - 1));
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
    QVERIFY(rows <= plot.width());
    for (int n = 1; n <= rows; ++n) QCOMPARE(chart->RecordAt(chart->PointOfRecord(n)), n);
    QCOMPARE(chart->RecordAt(QPoint(plot.left(), plot.center().y())), 1);
    QCOMPARE(chart->RecordAt(QPoint(plot.right(), plot.center().y())), rows);
  }
}

QTEST_MAIN(HistoryChartTest)
#include "history_chart_test.moc"
