// The main window: layout, field selection, navigation, start-up settings.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "support/fake_platform_services.h"
#include "support/kiss_log_writer.h"
#include "support/test_window.h"
#include "ui/fitted_text.h"
#include "ui/form1.h"
#include "ui/history_chart.h"
#include "ui/program_state.h"
#include "ui/tab_control.h"

using orvilex::FakePlatformServices;
using orvilex::Form1;
using orvilex::ProgramState;
using orvilex::testing::KissLogWriter;
using orvilex::testing::TelemetryExtras;

namespace {

// Drives a real main window through mouse clicks, keys, signals and direct calls, and checks the
// public controls and the program state behind them. Each test builds its own Window, which joins
// the form, its state and a platform double, so nothing carries over between tests. Records come
// either from a small log written to a temporary directory and loaded with OpenLogFiles, or
// straight from Store.Append when exact values matter. Whether a text can be read is judged on
// pixels: the widget is grabbed and its ink is compared with the same text drawn alone.
const QColor kWhite(255, 255, 255);
// Marks the box of the selected field. After a load or a selection the other boxes are white; grey
// is the state before that.
const QColor kYellow(255, 255, 192);
const QColor kGrey(240, 240, 240);

// Reads the palette's Base role, which is what a line edit paints behind its text.
QColor BoxColour(const QLineEdit* box) { return box->palette().color(QPalette::Base); }

// A window with its state and platform double.
using Window = orvilex::testing::TestWindow;

// Three records: time stamps at 10:21, 10:22 and none changed for the third.
std::string WriteThreeRecordLog(const QTemporaryDir& dir) {
  // The expected texts in the navigation test follow from these numbers: the status flags belong
  // to fields 80 to 84 and the time 7540 is shown as 754 seconds. Changing a value here means
  // changing the checks there.
  KissLogWriter log;
  TelemetryExtras first;
  first.Status = {1, 0, 1, 0, 0};
  first.SatelliteTime = 7540;
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1.5;2;3").Telemetry({4096}, first);
  // The 2048 is the 17th value and so lands in field 16, leaving field 0 at zero.
  log.TimeStampText("2014-09-08 10:22:03.500 UTC;1;2;3")
      .Telemetry({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2048});
  // Without a stamp line of its own this record takes over the one before it, 10:22:03.500.
  log.Telemetry({});
  const std::string path = dir.filePath(QStringLiteral("pass.kss")).toStdString();
  // QVERIFY cannot be used in a function that returns a value, because it leaves with a plain
  // return; qFatal ends the run instead.
  if (!log.WriteTo(path)) qFatal("cannot write the fixture");
  return path;
}

// Which pixel columns of a picture of text hold ink (darker than the
// mid grey that boxes and the window never are).
QVector<bool> InkColumns(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  QVector<bool> ink(image.width(), false);
  // A column is done at its first dark pixel. The box colours give a grey of 240 or more, while
  // the status line's text at 128 still counts as ink.
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height() && !ink[x]; ++y) ink[x] = qGray(image.pixel(x, y)) < 150;
  return ink;
}

// Gives -1 for a picture without ink, as LastInk does; ShowsWhole relies on that to notice an
// empty widget.
int FirstInk(const QVector<bool>& ink) { return static_cast<int>(ink.indexOf(true)); }
int LastInk(const QVector<bool>& ink) { return static_cast<int>(ink.lastIndexOf(true)); }

// The ink columns of text drawn on its own, well clear of any edge.
QVector<bool> ReferenceInk(const QString& text, const QFont& font) {
  // Leaves 20 pixels at either side and 4 above and below, so that glyphs reaching past their
  // advance width are not cut in the reference.
  QImage image(QFontMetrics(font).horizontalAdvance(text) + 40, QFontMetrics(font).height() + 8,
               QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // The y given to drawText is the baseline, hence the ascent on top of the 4 pixel margin.
  painter.drawText(20, QFontMetrics(font).ascent() + 4, text);
  // Painting has to be finished before the image is read.
  painter.end();
  return InkColumns(image);
}

// True when the widget shows text whole: its ink spans what the text alone
// spans (to a pixel, for where a glyph edge falls). A text cut at either
// edge covers less.
bool ShowsWhole(QWidget* widget, const QString& text, QString* why) {
  const QVector<bool> shown = InkColumns(widget->grab().toImage());
  // Takes the font the widget has now, so a text that was shrunk to fit is measured against the
  // shrunk size and not against the window's.
  const QVector<bool> alone = ReferenceInk(text, widget->font());
  // Both ends count: ink in columns 5 to 46 is 42 wide. Without ink this comes to -1 + 1 + 1 = 1.
  const int shownWidth = LastInk(shown) - FirstInk(shown) + 1;
  const int aloneWidth = LastInk(alone) - FirstInk(alone) + 1;
  *why = QStringLiteral("'%1': ink %2..%3 of %4 px, alone %5 px wide")
             .arg(text)
             .arg(FirstInk(shown))
             .arg(LastInk(shown))
             .arg(shown.size())
             .arg(aloneWidth);
  // The first condition is needed because a widget without ink has a computed width of 1, which
  // could match a very narrow text.
  return FirstInk(shown) >= 0 && qAbs(shownWidth - aloneWidth) <= 1;
}

// True when the widget shows the start of text: its ink columns from the
// first one on are those of the text alone. Glyph edges may fall a pixel
// apart between the two renderings; another part of the text (its end, say)
// differs in far more columns.
bool ShowsStart(QWidget* widget, const QString& text, QString* why) {
  const QVector<bool> shown = InkColumns(widget->grab().toImage());
  const QVector<bool> alone = ReferenceInk(text, widget->font());
  // The two pictures have different margins, so they are lined up on their first ink column before
  // they are compared.
  const int from = FirstInk(shown), aloneFrom = FirstInk(alone);
  int differing = 0;
  // Stops two columns short of the widget's right edge, or where the reference ends if that comes
  // first.
  for (int x = from; x < shown.size() - 2 && aloneFrom + x - from < alone.size(); ++x)
    if (shown[x] != alone[aloneFrom + x - from]) ++differing;
  QString a, b;
  // Draws both column patterns as rows of # and dots, so that a failure message shows where they
  // part.
  for (int x = from; x < shown.size() && aloneFrom + x - from < alone.size(); ++x) {
    a += shown[x] ? '#' : '.';
    b += alone[aloneFrom + x - from] ? '#' : '.';
  }
  *why = QStringLiteral("'%1': first ink at %2, %3 columns differ\n%4\n%5")
             .arg(text)
             .arg(from)
             .arg(differing)
             .arg(a, b);
  // The ink has to begin within the first 7 columns, and up to a tenth of the widget's columns may
  // differ: 17 for a box 177 pixels wide, 16 for a label of 169.
  return from >= 0 && from <= 6 && differing <= shown.size() / 10;
}

}  // namespace

// QtTest runs the private slots in the order they are declared and treats a slot whose name ends
// in _data as the table for the slot of the same name. A new test has to be declared here to run
// at all.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void windowFrameAndMenus();
  void fieldControlsSitOnTheCatalogueGrid_data();
  void fieldControlsSitOnTheCatalogueGrid();
  void fieldsThatAreNotShownLieOutsideTheClientArea();
  void lowerControlsAndInitialState();
  void selectionSetsCaptionColoursAndChart();
  void clickingTheSelectedFieldKeepsItSelected();
  void barsBoxRedrawsTheSelectedFieldOnly();
  void navigationShowsRecordsAndKeepsTheHighlight();
  void recordsOutsideTheStoreShowEmptyBoxes();
  void noValueTextLeavesTheBoxUnchanged();
  void chartClickMovesTheNavigator();
  void startupSettings_data();
  void startupSettings();
  void navigatorTextIsReadableAtAnyCount_data();
  void navigatorTextIsReadableAtAnyCount();
  void wideValuesAreShownFromTheirStart();
  void keyboardStepsTheNavigator();
  void tabReachesOnlyVisibleControls();
  void menuAcceleratorsAndFonts();
  void longStatusHasItsTextAsTooltip();
};

// Pins texts, menu order and pixel sizes as fixed values, so a change in the layout of the window
// has to be made here as well.
void Form1Test::windowFrameAndMenus() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  QCOMPARE(f.windowTitle(), QStringLiteral("Orvilex (Varnok)"));
  QCOMPARE(f.ClientArea->size(), QSize(712, 584));
  QCOMPARE(f.minimumSize(), f.maximumSize());  // fixed size
  QCOMPARE(f.ClientArea->palette().color(QPalette::Window), kGrey);

  QCOMPARE(f.STab1->count(), 4);
  QCOMPARE(f.STab1->tabText(0), QStringLiteral("Temperatures"));
  QCOMPARE(f.STab1->tabText(1), QStringLiteral("EPS / ADCS"));
  QCOMPARE(f.STab1->tabText(2), QStringLiteral("Sun Sensors"));
  QCOMPARE(f.STab1->tabText(3), QStringLiteral("Status"));
  QCOMPARE(f.STab1->currentIndex(), 0);
  QCOMPARE(f.STab1->geometry(), QRect(8, 8, 697, 217));

  const QList<QAction*> bar = f.menuBar()->actions();
  QCOMPARE(bar.size(), 3);
  QCOMPARE(bar[0]->text(), QStringLiteral("File"));
  QCOMPARE(bar[1]->text(), QStringLiteral("TLM File"));
  QCOMPARE(bar[2]->text(), QStringLiteral("Info"));
  QVERIFY(bar[2]->menu() == nullptr);  // the title itself is the command
  // The size is checked before the entries are indexed, since QCOMPARE leaves the test when it
  // fails.
  QCOMPARE(f.MnuFile->actions().size(), 3);
  QCOMPARE(f.MnuFile->actions()[0]->text(), QStringLiteral("Open KISS File"));
  QCOMPARE(f.MnuFile->actions()[1]->text(), QStringLiteral("Listen to TNC…"));
  QCOMPARE(f.MnuFile->actions()[2]->text(), QStringLiteral("Exit"));
  QCOMPARE(f.MnuSettings->actions()[0]->text(), QStringLiteral("Write CSV File"));
  QCOMPARE(f.MnuSettings->actions()[1]->text(), QStringLiteral("Write TLM File"));
}

// Selectors start at x 16, 232 and 456 for the columns c1 to c3, and at y = 40 + 16 * (row - 1):
// row 8 gives 40 + 112 = 152. The rows sample the corners and some places between rather than
// listing the whole catalogue.
void Form1Test::fieldControlsSitOnTheCatalogueGrid_data() {
  QTest::addColumn<int>("field");
  QTest::addColumn<int>("page");
  QTest::addColumn<QPoint>("selector");  // pixels in the tab control
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("unit");
  // Temperatures
  QTest::newRow("17 c1 r1") << 17 << 0 << QPoint(16, 40) << "Sat surface+X"
                            << "C";
  QTest::newRow("23 c1 r8") << 23 << 0 << QPoint(16, 152) << "Batt 2"
                            << "C";
  QTest::newRow("34 c2 r10") << 34 << 0 << QPoint(232, 184) << "storage box top"
                             << "C";
  QTest::newRow("42 c3 r10") << 42 << 0 << QPoint(456, 184) << "InflatableTube2"
                             << "C";
  // EPS / ADCS
  QTest::newRow("0 c1 r1") << 0 << 1 << QPoint(16, 40) << "+X Solar cell1 Curr"
                           << "mA";
  // The blank at the end of the caption is part of the expected text.
  QTest::newRow("15 c2 r8") << 15 << 1 << QPoint(232, 152) << "Bus current "
                            << "mA";
  QTest::newRow("45 c3 r9") << 45 << 1 << QPoint(456, 168) << "prim pressure"
                            << "kPA";
  // The unit is given as the UTF-8 bytes of the micro sign followed by T. T is not a hexadecimal
  // digit, so the escape ends before it.
  QTest::newRow("49 c3 r6") << 49 << 1 << QPoint(456, 120) << "Magfield Y axis"
                            << QString::fromUtf8("\xC2\xB5T");
  // Sun Sensors
  QTest::newRow("59 c1 r1") << 59 << 2 << QPoint(16, 40) << "Sun sensor 1-Y"
                            << "V";
  QTest::newRow("67 c2 r8") << 67 << 2 << QPoint(232, 152) << "Sun sensor 4+X"
                            << "V";
  QTest::newRow("79 c3 r4") << 79 << 2 << QPoint(456, 88) << "Sun sensor 5+X "
                            << "V";
  // Status
  QTest::newRow("80 c1 r1") << 80 << 3 << QPoint(16, 40) << "Shunt 1"
                            << "";
  QTest::newRow("84 c1 r5") << 84 << 3 << QPoint(16, 104) << "CAM3"
                            << "";
}

// Takes one field, turns to its page and compares the selector, the value box and the unit label
// with the row. The box and the label have no columns in the table, because they sit at fixed
// distances from the selector.
void Form1Test::fieldControlsSitOnTheCatalogueGrid() {
  QFETCH(int, field);
  QFETCH(int, page);
  QFETCH(QPoint, selector);
  QFETCH(QString, caption);
  QFETCH(QString, unit);
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.STab1->setCurrentIndex(page);
  // Controls on a page that is not current are not visible, so the page change has to take effect
  // before positions are read.
  QVERIFY(QTest::qWaitFor([&] { return f.Option1[field]->isVisible(); }));

  // Position alone cannot tell the pages apart: fields 17, 0, 59 and 80 share the place (16, 40)
  // on four different pages.
  QCOMPARE(f.Option1[field]->parentWidget(), f.STab1->widget(page));
  QCOMPARE(f.Text1[field]->parentWidget(), f.STab1->widget(page));
  QCOMPARE(f.Label2[field]->parentWidget(), f.STab1->widget(page));
  // mapTo gives the place within the whole tab control, including the offset of the page, which is
  // how the table states it.
  QCOMPARE(f.Option1[field]->mapTo(f.STab1, QPoint(0, 0)), selector);
  // For a selector at (16, 40) the box is at (144, 40) and the unit at (200, 40). The unit ends at
  // 225, before the next column begins at 232.
  QCOMPARE(f.Text1[field]->mapTo(f.STab1, QPoint(0, 0)), selector + QPoint(128, 0));
  QCOMPARE(f.Label2[field]->mapTo(f.STab1, QPoint(0, 0)), selector + QPoint(184, 0));
  QCOMPARE(f.Text1[field]->size(), QSize(49, 19));
  QCOMPARE(f.Label2[field]->size(), QSize(25, 17));
  // The selector is at least as wide as designed and never reaches its box.
  QVERIFY(f.Option1[field]->width() >= 121);
  // With the box 128 pixels to the right, the selector may be 121 to 128 wide.
  QVERIFY(f.Option1[field]->geometry().right() < f.Text1[field]->geometry().left());
  // A size hint that fits the real width means the caption is not cut off.
  QVERIFY(f.Option1[field]->sizeHint().width() <= f.Option1[field]->width());
  QCOMPARE(f.Option1[field]->text(), caption);
  QCOMPARE(f.Label2[field]->text(), unit);
}

void Form1Test::fieldsThatAreNotShownLieOutsideTheClientArea() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  const QRect client = f.ClientArea->rect();
  // Translates the control into client-area coordinates first, since its own geometry is relative
  // to its parent. Touching the area with a single pixel already counts as inside.
  auto outside = [&](QWidget* control) {
    const QRect r(control->mapTo(f.ClientArea, QPoint(0, 0)), control->size());
    return !client.intersects(r);
  };
  for (int field : {47, 48, 55}) {
    QVERIFY2(outside(f.Option1[field]), qPrintable(QString::number(field)));
    QVERIFY(outside(f.Text1[field]));
    QVERIFY(outside(f.Label2[field]));
  }
  // A field out of view still needs its caption and unit, because selecting it by code puts them
  // into the frame's title, as in "Magfield Ref value (V)".
  QCOMPARE(f.Option1[48]->text(), QStringLiteral("Magfield Ref value"));
  QCOMPARE(f.Label2[48]->text(), QStringLiteral("V"));
  // The box of field 85 covers x 144 to 320 on its page, so the usual place for a unit at 200 is
  // taken.
  QVERIFY(outside(f.Label2[85]));
  QCOMPARE(f.Label2[85]->text(), QStringLiteral("s"));
  QVERIFY(outside(f.Text5));
  QVERIFY(outside(f.Label1));

  // Field 85 in the wide box and the time stamp on the Status page.
  f.STab1->setCurrentIndex(3);
  QVERIFY(QTest::qWaitFor([&] { return f.Text1[85]->isVisible(); }));
  // Row 6 of the first column, by the same grid as the other fields: 40 + 16 * 5 = 120.
  QCOMPARE(f.Option1[85]->mapTo(f.STab1, QPoint(0, 0)), QPoint(16, 120));
  QCOMPARE(f.Text1[85]->mapTo(f.STab1, QPoint(0, 0)), QPoint(144, 120));
  QCOMPARE(f.Text1[85]->size(), QSize(177, 19));
  QCOMPARE(f.Label5->parentWidget(), f.STab1->widget(3));
  QCOMPARE(f.Label5->mapTo(f.STab1, QPoint(0, 0)), QPoint(144, 144));
  QCOMPARE(f.Label5->width(), 169);
  QVERIFY(f.Label5->font().bold());
}

// Checks the window before a log is loaded, when the chart has no rows and the boxes are empty and
// grey.
void Form1Test::lowerControlsAndInitialState() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  QCOMPARE(f.Frame1->geometry(), QRect(8, 232, 697, 313));
  QCOMPARE(f.Frame1->title(), QString());
  QVERIFY(f.Frame1->font().bold());
  QCOMPARE(f.Frame1->font().pixelSize(), 13);
  QCOMPARE(f.MSChart1->parentWidget(), f.Frame1);
  // This geometry is relative to Frame1, the parent checked above, and not to the client area.
  QCOMPARE(f.MSChart1->geometry(), QRect(8, 16, 681, 289));
  QCOMPARE(f.MSChart1->toolTip(), QStringLiteral("graphical value"));
  QCOMPARE(f.Check1->parentWidget(), f.Frame1);
  // Lies within the chart's rectangle, x 8 to 688 and y 16 to 304, and so has to be stacked above
  // the chart to be seen.
  QCOMPARE(f.Check1->pos(), QPoint(656, 288));
  QCOMPARE(f.Check1->text(), QStringLiteral("B"));
  QVERIFY(f.Check1->isChecked());
  QCOMPARE(f.Command1->geometry(), QRect(8, 552, 33, 21));
  QCOMPARE(f.Command1->text(), QStringLiteral("S"));
  QCOMPARE(f.Text4->geometry(), QRect(48, 552, 497, 19));
  QVERIFY(f.Text4->isReadOnly());
  QVERIFY(!f.Text4->hasFrame());
  QCOMPARE(f.Text4->palette().color(QPalette::Text), QColor(128, 128, 128));
  QCOMPARE(f.Text2->geometry(), QRect(552, 552, 57, 19));
  // Masks the flag, so that the vertical part of the alignment does not matter.
  QVERIFY(f.Text2->alignment() & Qt::AlignRight);
  QCOMPARE(f.HScroll1->geometry(), QRect(616, 552, 89, 25));
  QCOMPARE(f.HScroll1->orientation(), Qt::Horizontal);
  // The slider's value is the record number itself, and records count from 1.
  QCOMPARE(f.HScroll1->minimum(), 1);
  QCOMPARE(f.HScroll1->value(), 1);

  // Nothing shown before the first load.
  QCOMPARE(f.Text2->text(), QString());
  for (int i = 0; i < orvilex::kFieldCount; ++i) {
    QCOMPARE(f.Text1[i]->text(), QString());
    QVERIFY(f.Text1[i]->isReadOnly());
    QCOMPARE(BoxColour(f.Text1[i]), kGrey);
    QVERIFY(!f.Option1[i]->isChecked());
  }
  QCOMPARE(f.MSChart1->RowCount(), 0);
}

void Form1Test::selectionSetsCaptionColoursAndChart() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteThreeRecordLog(dir)});
  QCOMPARE(w.state.Store.Count(), 3);

  f.STab1->setCurrentIndex(1);
  QVERIFY(QTest::qWaitFor([&] { return f.Option1[45]->isVisible(); }));
  // The click goes to the middle of the widget, so the page had to be turned and visible first.
  QTest::mouseClick(f.Option1[45], Qt::LeftButton);
  QCOMPARE(w.state.SelectedField, 45);
  QCOMPARE(f.Label1->text(), QStringLiteral("45"));
  QCOMPARE(f.Frame1->title(), QStringLiteral("prim pressure (kPA)"));
  // Goes through the whole catalogue, because a selection must also clear the mark and the colour
  // of whichever field had them before.
  for (int i = 0; i < orvilex::kFieldCount; ++i) {
    QCOMPARE(f.Option1[i]->isChecked(), i == 45);
    QCOMPARE(BoxColour(f.Text1[i]), i == 45 ? kYellow : kWhite);
  }
  QCOMPARE(f.MSChart1->Field(), 45);
  QCOMPARE(f.MSChart1->RowCount(), 3);
  QVERIFY(f.MSChart1->Bars());

  // A unit-less field: the caption alone.
  f.STab1->setCurrentIndex(3);
  QVERIFY(QTest::qWaitFor([&] { return f.Option1[80]->isVisible(); }));
  QTest::mouseClick(f.Option1[80], Qt::LeftButton);
  QCOMPARE(f.Frame1->title(), QStringLiteral("Shunt 1"));
  // Qt's automatic exclusion of radio buttons only works among siblings. Fields 45 and 80 have
  // different pages as parents, so the window itself has to see to it that one is checked.
  QVERIFY(!f.Option1[45]->isChecked());
  QCOMPARE(BoxColour(f.Text1[45]), kWhite);
  QCOMPARE(BoxColour(f.Text1[80]), kYellow);

  // Selection by code works the same way, also for a field that is not shown.
  f.Option1_Click(48);
  QCOMPARE(f.Frame1->title(), QStringLiteral("Magfield Ref value (V)"));
  QCOMPARE(f.MSChart1->Field(), 48);
  f.Option1_Click(85);
  QCOMPARE(f.Frame1->title(), QStringLiteral("Satellite Time (s)"));
}

// No log is loaded here, so this also shows that a selection colours its box while the store is
// empty.
void Form1Test::clickingTheSelectedFieldKeepsItSelected() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  QTest::mouseClick(f.Option1[17], Qt::LeftButton);
  QTest::mouseClick(f.Option1[17], Qt::LeftButton);
  QVERIFY(f.Option1[17]->isChecked());
  QCOMPARE(w.state.SelectedField, 17);
  QCOMPARE(BoxColour(f.Text1[17]), kYellow);
}

// Switching bars off and on must leave field 45, its three rows and the title in place; just the
// way the chart draws may change.
void Form1Test::barsBoxRedrawsTheSelectedFieldOnly() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteThreeRecordLog(dir)});
  f.Option1_Click(45);
  QTest::mouseClick(f.Check1, Qt::LeftButton);
  QVERIFY(!f.Check1->isChecked());
  QVERIFY(!f.MSChart1->Bars());
  QCOMPARE(f.MSChart1->Field(), 45);
  QCOMPARE(f.MSChart1->RowCount(), 3);
  QCOMPARE(f.Frame1->title(), QStringLiteral("prim pressure (kPA)"));
  QTest::mouseClick(f.Check1, Qt::LeftButton);
  QVERIFY(f.MSChart1->Bars());
  QCOMPARE(f.MSChart1->Field(), 45);
}

// Follows three records through the slider and compares the texts with the fixture's values. The
// expected strings fix the number format too, such as two decimals and the day-and-time form of
// field 85.
void Form1Test::navigationShowsRecordsAndKeepsTheHighlight() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteThreeRecordLog(dir)});
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 3"));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("555.56"));
  // The fixture's status {1, 0, 1, 0, 0} as words: fields 80 and 81 read ON or OFF, fields 82 and
  // 83 read ACT or STOP.
  QCOMPARE(f.Text1[80]->text(), QStringLiteral("ON"));
  QCOMPARE(f.Text1[81]->text(), QStringLiteral("OFF"));
  QCOMPARE(f.Text1[82]->text(), QStringLiteral("ACT"));
  QCOMPARE(f.Text1[83]->text(), QStringLiteral("STOP"));
  // 754 seconds are 12 * 60 + 34, hence 00:12:34.
  QCOMPARE(f.Text1[85]->text(), QStringLiteral("754 -> 0d 00:12:34"));
  QCOMPARE(f.Text1[52]->text(), QStringLiteral("-2.20"));
  QCOMPARE(f.Label5->text(), QStringLiteral("2014-09-08 10:21:33.120 UTC"));

  f.Option1_Click(16);
  // Nothing else is called here: the change of value alone has to bring up the record.
  f.HScroll1->setValue(2);
  QCOMPARE(f.Text2->text(), QStringLiteral("#2 / 3"));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("0.00"));
  QCOMPARE(f.Text1[16]->text(), QStringLiteral("2.50"));
  QCOMPARE(f.Text1[80]->text(), QStringLiteral("OFF"));
  QCOMPARE(f.Text1[85]->text(), QStringLiteral("0 -> 0d 00:00:00"));
  QCOMPARE(f.Label5->text(), QStringLiteral("2014-09-08 10:22:03.500 UTC"));

  f.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the right arrow
  QCOMPARE(f.HScroll1->value(), 3);
  QCOMPARE(f.Text2->text(), QStringLiteral("#3 / 3"));
  QCOMPARE(f.Text1[16]->text(), QStringLiteral("0.00"));
  // The third record has no stamp line, so the second one's text is expected again.
  QCOMPARE(f.Label5->text(), QStringLiteral("2014-09-08 10:22:03.500 UTC"));
  QCOMPARE(f.HScroll1->maximum(), 3);

  // Only field selection changes colours.
  QCOMPARE(BoxColour(f.Text1[16]), kYellow);
  QCOMPARE(BoxColour(f.Text1[17]), kWhite);
}

// Tries the numbers on either side of the valid range 1 to 3, then a negative and a very large
// one. ShowRecord has to accept them and clear the boxes and the stamp.
void Form1Test::recordsOutsideTheStoreShowEmptyBoxes() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteThreeRecordLog(dir)});
  QVERIFY(!f.Text1[0]->text().isEmpty());
  for (int n : {0, 4, -1, 1000000}) {
    // Fills the boxes again before each try; otherwise they would still be empty from the previous
    // number and the check would prove nothing.
    f.ShowRecord(1);
    f.ShowRecord(n);
    for (int i = 0; i < orvilex::kFieldCount; ++i) QCOMPARE(f.Text1[i]->text(), QString());
    QCOMPARE(f.Label5->text(), QString());
  }
}

// A value without a text of its own keeps the text of the record before it, unlike a record number
// out of range, which empties the boxes. The window is not shown, as ShowRecord sets the texts
// without that.
void Form1Test::noValueTextLeavesTheBoxUnchanged() {
  Window w;
  Form1& f = *w.form;
  double values[orvilex::kFieldCount] = {};
  values[80] = 1;
  values[82] = 0;
  w.state.Store.Append("A", 0, 0, 0, values);
  // The array is changed before record 1 is shown, so the ON expected from that record holds only
  // if the store kept its own values.
  values[80] = 2;  // not a flag value: no text
  values[82] = -1;
  values[0] = 1.005;
  w.state.Store.Append("B", 0, 0, 0, values);
  f.ShowRecord(1);
  QCOMPARE(f.Text1[80]->text(), QStringLiteral("ON"));
  QCOMPARE(f.Text1[82]->text(), QStringLiteral("STOP"));
  // Record 2 has 2 and -1 in the flag fields: both boxes stay as they were, while field 0 and the
  // stamp do change.
  f.ShowRecord(2);
  QCOMPARE(f.Text1[80]->text(), QStringLiteral("ON"));
  QCOMPARE(f.Text1[82]->text(), QStringLiteral("STOP"));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("1.00"));  // 1.005 is just below the half
  QCOMPARE(f.Label5->text(), QStringLiteral("B"));
}

void Form1Test::chartClickMovesTheNavigator() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteThreeRecordLog(dir)});
  QCOMPARE(f.HScroll1->value(), 1);
  // Signals are public in Qt, so the link from the chart to the slider can be tested without
  // aiming at a pixel.
  emit f.MSChart1->RecordClicked(3);
  QCOMPARE(f.HScroll1->value(), 3);
  QCOMPARE(f.Text2->text(), QStringLiteral("#3 / 3"));
  QCOMPARE(f.Label5->text(), QStringLiteral("2014-09-08 10:22:03.500 UTC"));
  // Through the chart itself: the data point of record 2.
  const QPoint point = f.MSChart1->PointOfRecord(2);
  // A negative x would mean that the record has no point to click on.
  QVERIFY(point.x() >= 0);
  // Clicks two pixels below the point, so the chart must also accept a near hit. The slider stood
  // at 3, so a click that did nothing would be noticed.
  QTest::mouseClick(f.MSChart1, Qt::LeftButton, Qt::NoModifier, point + QPoint(0, 2));
  QCOMPARE(f.HScroll1->value(), 2);
  QCOMPARE(f.Text2->text(), QStringLiteral("#2 / 3"));
}

// A missing SCREENSHOT key leaves the button visible, while an empty value hides it. An image
// directory is expected to end in a slash whether or not the file gives one.
void Form1Test::startupSettings_data() {
  QTest::addColumn<QByteArray>("confIni");      // empty: no file
  QTest::addColumn<QString>("imageDirectory");  // "<dir>" is the program's directory
  QTest::addColumn<bool>("buttonVisible");
  QTest::newRow("no file") << QByteArray() << "<dir>" << true;
  // Covers a comment line, CRLF line ends and blanks around the equals sign in one file; the path
  // gains its closing slash.
  QTest::newRow("path and no")
      << QByteArray("# pictures\r\nIMAGE_PATH = /srv/Shots\r\nSCREENSHOT = no\r\n") << "/srv/Shots/"
      << false;
  // Keys and the value are accepted in any case, and a path that already ends in a slash does not
  // get a second one.
  QTest::newRow("yes in any case")
      << QByteArray("screenshot=Yes\nimage_path=/a/b/\n") << "/a/b/" << true;
  QTest::newRow("empty value hides") << QByteArray("SCREENSHOT=\n") << "<dir>" << false;
  // Lines without an equals sign, without a key or with an indented comment are passed over, which
  // leaves the defaults.
  QTest::newRow("garbage") << QByteArray("\x01\x02 no equals\n=\n  # x\n") << "<dir>" << true;
  // Saved by a Windows editor as UTF-8 with a byte-order mark.
  QTest::newRow("byte-order mark")
      << QByteArray("\xEF\xBB\xBFSCREENSHOT=NO\r\nIMAGE_PATH=/a/\r\n") << "/a/" << false;
  // A later empty path overrides an earlier one: the program's directory.
  QTest::newRow("empty path after a path")
      << QByteArray("IMAGE_PATH=/a/\nIMAGE_PATH=\n") << "<dir>" << true;
}

void Form1Test::startupSettings() {
  QFETCH(QByteArray, confIni);
  QFETCH(QString, imageDirectory);
  QFETCH(bool, buttonVisible);
  QTemporaryDir dir;
  // The form takes the directory with its closing slash, the way ProgramDirectory returns it.
  const std::string programDir = (dir.path() + QLatin1Char('/')).toStdString();
  if (!confIni.isEmpty()) {
    // Closed by its destructor at the end of this block, so the content is on disk before the
    // window reads it.
    QFile file(dir.filePath(QStringLiteral("conf.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(confIni);
  }
  // The temporary directory differs from run to run, so the table can only hold a placeholder.
  imageDirectory.replace(QStringLiteral("<dir>"), QString::fromStdString(programDir));
  // Constructed after the file is written, because the settings are read at start-up.
  Window w(programDir);
  w.Show();
  QCOMPARE(QString::fromStdString(w.state.ImageDirectory), imageDirectory);
  // isVisible is false for any child of a hidden window, which is why Show comes first.
  QCOMPARE(w.form->Command1->isVisible(), buttonVisible);
}

void Form1Test::navigatorTextIsReadableAtAnyCount_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("count");
  QTest::newRow("1") << 1 << 1;
  QTest::newRow("999") << 999 << 999;
  // A short number with a long total: the width has to follow the whole text and not the record
  // number alone.
  QTest::newRow("first of 200 000") << 1 << 200000;
  QTest::newRow("57 of 200 000") << 57 << 200000;
  QTest::newRow("1 000 000") << 1000000 << 1000000;
  QTest::newRow("10 000 000") << 10000000 << 10000000;
}

// The navigator text may grow to the left at the expense of the status line, and both have to
// return to their designed places once the text is short again.
void Form1Test::navigatorTextIsReadableAtAnyCount() {
  QFETCH(int, n);
  QFETCH(int, count);
  Window w;
  w.Show();
  Form1& f = *w.form;
  const QRect designedText2(552, 552, 57, 19), designedText4(48, 552, 497, 19);
  // Three-digit counts can be stored for real. The rows from 200000 on set the text directly,
  // which avoids filling the store with millions of records.
  if (count < 1000) {
    // Small loads through the navigator itself.
    double values[orvilex::kFieldCount] = {};
    for (int i = 0; i < count; ++i) w.state.Store.Append("", 0, 0, 0, values);
    f.HScroll1->setMaximum(count);
    f.HScroll1->setValue(n);
    // Qt sends no change signal when the value stays the same, as in the row with record 1, so the
    // handler is called by hand.
    f.HScroll1_Change();
  } else {
    f.SetNavigatorText(n, count);
  }
  const QString text = QStringLiteral("#%1 / %2").arg(n).arg(count);
  QCOMPARE(f.Text2->text(), text);
  QString why;
  QVERIFY2(ShowsWhole(f.Text2, text, &why), qPrintable(why));
  // The right edge stays; the width comes from the status line, which
  // keeps its start and a gap.
  QCOMPARE(f.Text2->geometry().right(), designedText2.right());
  QCOMPARE(f.Text2->y(), designedText2.y());
  QVERIFY(f.Text2->width() >= designedText2.width());
  QCOMPARE(f.Text4->geometry().left(), designedText4.left());
  // QRect::right is the last pixel inside, hence the + 1. The designed gap is 552 - 545 = 7
  // pixels.
  QCOMPARE(f.Text2->x() - (f.Text4->geometry().right() + 1),
           designedText2.x() - (designedText4.right() + 1));
  if (count == 1) {  // fits: the designed places
    QCOMPARE(f.Text2->geometry(), designedText2);
    QCOMPARE(f.Text4->geometry(), designedText4);
  }
  // A short text again: the designed places.
  f.SetNavigatorText(1, 3);
  QCOMPARE(f.Text2->geometry(), designedText2);
  QCOMPARE(f.Text4->geometry(), designedText4);
}

// Checks three outcomes of fitting a text: unchanged when it fits, smaller with a tooltip when it
// is too wide, and cut at the end when even the smallest size is too wide.
void Form1Test::wideValuesAreShownFromTheirStart() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  double values[orvilex::kFieldCount] = {};
  values[0] = 159997.56;  // a solar-cell current at the top of its range
  values[17] = -1211.93;
  values[1] = 1.5;
  const std::string longStamp = "2014-09-08 10:21:33.120 UTC received by station ZS1XYZ, antenna 2";
  w.state.Store.Append("2014-09-08 10:21:33.120 UTC", 0, 0, 0, values);
  w.state.Store.Append(longStamp, 0, 0, 0, values);
  f.ShowRecord(1);
  QString why;
  // Wider than the box in its own size: shown whole, smaller, with a tooltip.
  f.STab1->setCurrentIndex(1);
  QVERIFY(QTest::qWaitFor([&] { return f.Text1[0]->isVisible(); }));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("159997.56"));
  QVERIFY2(ShowsWhole(f.Text1[0], f.Text1[0]->text(), &why), qPrintable(why));
  // The tooltip gives the value at a readable size once the box had to shrink it.
  QCOMPARE(f.Text1[0]->toolTip(), QStringLiteral("159997.56"));
  // A text that fits keeps the window's size and has no tooltip.
  QVERIFY2(ShowsWhole(f.Text1[1], QStringLiteral("1.50"), &why), qPrintable(why));
  QCOMPARE(f.Text1[1]->font(), f.font());
  QCOMPARE(f.Text1[1]->toolTip(), QString());
  f.STab1->setCurrentIndex(0);
  QVERIFY(QTest::qWaitFor([&] { return f.Text1[17]->isVisible(); }));
  // The same holds for a negative value, where a cut at the left would lose the sign.
  QVERIFY2(ShowsWhole(f.Text1[17], QStringLiteral("-1211.93"), &why), qPrintable(why));

  // The time stamp on the Status page, whole; one too long for its place at
  // any legible size shows its start and has the whole text as tooltip.
  f.STab1->setCurrentIndex(3);
  QVERIFY(QTest::qWaitFor([&] { return f.Label5->isVisible(); }));
  QVERIFY2(ShowsWhole(f.Label5, f.Label5->text(), &why), qPrintable(why));
  // Same values as record 1 but a much longer stamp, so just the label's treatment changes.
  f.ShowRecord(2);
  QCOMPARE(f.Label5->text(), QString::fromStdString(longStamp));
  QCOMPARE(f.Label5->toolTip(), QString::fromStdString(longStamp));
  QVERIFY2(ShowsStart(f.Label5, f.Label5->text(), &why), qPrintable(why));
  // Back to a record whose texts fit: no tooltips, the window's faces.
  f.ShowRecord(1);
  QCOMPARE(f.Label5->toolTip(), QString());
  QVERIFY(f.Label5->font().bold());
  // The label must grow back after the long stamp; a size left over from record 2 would show here.
  QCOMPARE(f.Label5->font().pixelSize(), f.font().pixelSize());
  QCOMPARE(f.Text1[0]->toolTip(), QStringLiteral("159997.56"));

  // A value box with a text it cannot hold at any legible size shows the
  // start, minus sign and leading digits, not the end.
  const QString huge = QStringLiteral("-123456789012.34");
  // Calls the fitting function directly with 32 characters, more than this wide box can hold.
  orvilex::ShowFitted(f.Text1[85], huge + huge, f.font());
  f.STab1->setCurrentIndex(3);
  QVERIFY2(ShowsStart(f.Text1[85], huge + huge, &why), qPrintable(why));
  QCOMPARE(f.Text1[85]->toolTip(), huge + huge);
  // A line edit scrolls to keep its cursor in view, so with the cursor at the end it would show
  // the last digits instead of the first.
  QCOMPARE(f.Text1[85]->cursorPosition(), 0);
}

// Field 0 holds the number of its record, so the box tells which record is really shown, apart
// from the slider's value and the navigator text.
void Form1Test::keyboardStepsTheNavigator() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  double values[orvilex::kFieldCount] = {};
  for (int i = 1; i <= 205; ++i) {
    values[0] = i;
    w.state.Store.Append("", 0, 0, 0, values);
  }
  // Records appended straight to the store do not pass through a load, so the slider's range is
  // set by hand.
  f.HScroll1->setMaximum(205);
  f.HScroll1->setValue(1);
  QVERIFY(f.HScroll1->focusPolicy() & Qt::TabFocus);
  QVERIFY(f.HScroll1->focusPolicy() & Qt::ClickFocus);
  f.activateWindow();
  // Keyboard focus needs an active window; without waiting, the setFocus check below could fail.
  QVERIFY(QTest::qWaitForWindowActive(f.windowHandle()));
  f.HScroll1->setFocus(Qt::TabFocusReason);
  QVERIFY(f.HScroll1->hasFocus());
  // A page is 21 records: 2, 23, 44 and back. Steps past an end stop there, so PageUp from 2 gives
  // 1, and PageUp from 205 gives 184.
  const struct {
    Qt::Key key;
    int value;
  } steps[] = {
      {Qt::Key_Right, 2},     {Qt::Key_Right, 3},   {Qt::Key_Left, 2},    {Qt::Key_PageDown, 23},
      {Qt::Key_PageDown, 44}, {Qt::Key_PageUp, 23}, {Qt::Key_PageUp, 2},  {Qt::Key_PageUp, 1},
      {Qt::Key_Left, 1},      {Qt::Key_End, 205},   {Qt::Key_Right, 205}, {Qt::Key_PageDown, 205},
      {Qt::Key_PageUp, 184},  {Qt::Key_Home, 1},
  };
  for (const auto& step : steps) {
    // Sends the key to whatever has the focus. Should a key move the focus away from the slider,
    // the following steps would fail.
    QTest::keyClick(QApplication::focusWidget(), step.key);
    QCOMPARE(f.HScroll1->value(), step.value);
    QCOMPARE(f.Text2->text(), QStringLiteral("#%1 / 205").arg(step.value));
    QCOMPARE(f.Text1[0]->text(), QStringLiteral("%1.00").arg(step.value));
  }
  // The keys stepped records, not tab pages.
  QCOMPARE(f.STab1->currentIndex(), 0);
}

// Presses Tab from the tab bar until the focus is back where it started, collects the stops and
// then checks that they lie inside the client area.
void Form1Test::tabReachesOnlyVisibleControls() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.windowHandle()));
  f.STab1->tabBar()->setFocus(Qt::TabFocusReason);
  QWidget* first = QApplication::focusWidget();
  QVERIFY(first != nullptr);
  QList<QWidget*> stops{first};
  // The limit ends the loop if the focus never comes back to the first stop; the check after it
  // then fails instead of hanging.
  for (int press = 0; press < 400; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (now == first) break;
    QVERIFY(now != nullptr);
    stops << now;
  }
  QCOMPARE(QApplication::focusWidget(), first);  // the Tab key went round
  QVERIFY(stops.contains(f.HScroll1));
  const QRect client = f.ClientArea->rect();
  for (QWidget* stop : stops) {
    const QRect r(stop->mapTo(f.ClientArea, QPoint(0, 0)), stop->size());
    // The whole rectangle has to be inside, so a control that is partly cut off fails as well.
    QVERIFY2(client.contains(r), qPrintable(stop->objectName()));
  }
  // The same fields that another test finds outside the client area: being out of sight is not
  // enough, they must also be skipped by the Tab key.
  for (int field : {47, 48, 55}) {
    QVERIFY(!stops.contains(f.Option1[field]));
    QVERIFY(!stops.contains(f.Text1[field]));
  }
  QVERIFY(!stops.contains(f.Text5));
}

void Form1Test::menuAcceleratorsAndFonts() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.windowHandle()));
  QCOMPARE(f.MenuFileOpen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  QCOMPARE(f.MenuFileExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  QCOMPARE(f.MenuFileOpen->text(), QStringLiteral("Open KISS File"));
  QCOMPARE(f.MenuFileExit->text(), QStringLiteral("Exit"));
  // The drop-down menus are in the menu bar's font, the window's.
  QCOMPARE(f.menuBar()->font(), f.font());
  QCOMPARE(f.MnuFile->font(), f.font());
  QCOMPARE(f.MnuSettings->font(), f.font());

  // Sent to the window and not to the menu, so the shortcut itself has to find its action. The
  // platform double counts the call.
  QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(w.services.OpenDialogCalls, 1);
  // A spy records only what is sent after it is connected, so it is set up before the key that
  // closes the window.
  QSignalSpy closed(&f, &Form1::Closed);
  QTest::keyClick(&f, Qt::Key_Q, Qt::ControlModifier);
  QCOMPARE(closed.count(), 1);
  // The form is read after closing, so closing may hide it but must not delete it.
  QVERIFY(!f.isVisible());
}

// Covers a status text too long for its line and then a short one, which has to remove the old
// tooltip.
void Form1Test::longStatusHasItsTextAsTooltip() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  // The directory does not exist, so the write fails, and its 150 letters make the message longer
  // than the status line.
  w.state.CurrentInputPath =
      "/nonexistent-orvilex-dir/" + std::string(150, 'd') + "/davezo_0908.kss";
  f.WriteCSVFile_Click();
  // The output name is the input name with .csv in place of .kss.
  QVERIFY(f.Text4->text().endsWith(QStringLiteral("davezo_0908.csv could not be written")));
  QCOMPARE(f.Text4->toolTip(), f.Text4->text());
  w.state.CurrentInputPath.clear();
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), QStringLiteral("no input file"));
  QCOMPARE(f.Text4->toolTip(), QString());
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
