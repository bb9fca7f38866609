// The history chart in the main window: the displayed record is marked and
// follows the navigator, the zoom stays across field selections and "B",
// a new load shows all again, pictures are saved through the platform's
// save dialog, and the chart's texts use the regular window font.

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <string>

#include "support/kiss_log_writer.h"
#include "support/test_window.h"
#include "ui/form1.h"
#include "ui/history_chart.h"

using orvilex::Form1;
using orvilex::testing::KissLogWriter;

namespace {

using Window = orvilex::testing::TestWindow;

// `count` records, one a minute from 2014-09-08 10:00, field 17 rising.
std::string WriteLog(const QTemporaryDir& dir, const char* name, int count) {
  KissLogWriter log;
  for (int i = 0; i < count; ++i) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2014-09-08 %02d:%02d:00.000 UTC", 10 + i / 60, i % 60);
    std::vector<std::uint16_t> raw(18, 0);
    raw[17] = static_cast<std::uint16_t>(1000 + 20 * i);
    log.TimeStampText(stamp).Telemetry(raw);
  }
  const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
  if (!log.WriteTo(path)) qFatal("cannot write the fixture");
  return path;
}

}  // namespace

class Form1ChartTest : public QObject {
  Q_OBJECT

 private slots:
  void markerFollowsTheNavigator();
  void zoomStaysAcrossFieldsAndBarsAndResetsOnANewLoad();
  void chartIsSavedThroughTheSaveDialog();
  void chartTextsUseTheRegularFont();
};

void Form1ChartTest::markerFollowsTheNavigator() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteLog(dir, "pass.kss", 30)});
  QCOMPARE(f.MSChart1->MarkedRecord(), 1);
  f.HScroll1->setValue(12);
  QCOMPARE(f.MSChart1->MarkedRecord(), 12);
  // Clicking a bar moves the navigator and with it the marker.
  QTest::mouseClick(f.MSChart1, Qt::LeftButton, Qt::NoModifier,
                    f.MSChart1->PointOfRecord(20) + QPoint(0, 2));
  QCOMPARE(f.HScroll1->value(), 20);
  QCOMPARE(f.MSChart1->MarkedRecord(), 20);
  const QImage image = f.MSChart1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint at = f.MSChart1->PointOfRecord(20);
  QCOMPARE(image.pixel(at.x(), f.MSChart1->Layout().plot.top() + 2), qRgb(230, 100, 0));
}

void Form1ChartTest::zoomStaysAcrossFieldsAndBarsAndResetsOnANewLoad() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  const std::string log = WriteLog(dir, "pass.kss", 120);
  f.OpenLogFiles({log});
  f.MSChart1->ShowRange(41, 30);
  f.Option1_Click(20);
  QCOMPARE(f.MSChart1->Field(), 20);
  QCOMPARE(f.MSChart1->Layout().first, 40LL);
  QCOMPARE(f.MSChart1->Layout().count, 30LL);
  f.Check1->click();
  QVERIFY(!f.MSChart1->Bars());
  QCOMPARE(f.MSChart1->Layout().first, 40LL);
  QCOMPARE(f.MSChart1->Layout().count, 30LL);
  QVERIFY(f.MSChart1->Zoomed());
  // Opening again is a new load: all records, by record number.
  f.MSChart1->SetTimeAxis(true);
  f.MSChart1->ZoomAt(f.MSChart1->width() / 2, 3);
  f.OpenLogFiles({log});
  QVERIFY(!f.MSChart1->Zoomed());
  QCOMPARE(f.MSChart1->Layout().count, 120LL);
}

void Form1ChartTest::chartIsSavedThroughTheSaveDialog() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteLog(dir, "davezo_0908.kss", 25)});
  const QString caption = f.Frame1->title();
  QVERIFY(!caption.isEmpty());

  // Cancelled: nothing is written, the status line stays.
  const QString status = f.Text4->text();
  f.MSChart1->SavePngAction->trigger();
  QCOMPARE(w.services.SaveDialogs.size(), std::size_t(1));
  QCOMPARE(w.services.SaveDialogs[0].Proposed, dir.filePath("davezo_0908_chart.png"));
  QCOMPARE(w.services.SaveDialogs[0].Filter, QString("PNG pictures (*.png)"));
  QCOMPARE(f.Text4->text(), status);
  QVERIFY(!QFile::exists(dir.filePath("davezo_0908_chart.png")));

  w.services.SaveAnswer = dir.filePath("picture.png");
  f.MSChart1->SavePngAction->trigger();
  QCOMPARE(f.Text4->text(), dir.filePath("picture.png") + " saved");
  const QImage png(dir.filePath("picture.png"));
  QCOMPARE(png.size(), f.MSChart1->size());
  QCOMPARE(png.text("Title"), caption);

  w.services.SaveAnswer = dir.filePath("picture.svg");
  f.MSChart1->SaveSvgAction->trigger();
  QCOMPARE(w.services.SaveDialogs.back().Proposed, dir.filePath("davezo_0908_chart.svg"));
  QCOMPARE(f.Text4->text(), dir.filePath("picture.svg") + " saved");
  QFile svg(dir.filePath("picture.svg"));
  QVERIFY(svg.open(QIODevice::ReadOnly));
  QVERIFY(svg.readAll().contains(caption.toUtf8()));

  w.services.SaveAnswer = dir.filePath("missing/picture.png");
  f.MSChart1->SavePngAction->trigger();
  QCOMPARE(f.Text4->text(), dir.filePath("missing/picture.png") + " could not be saved");
}

void Form1ChartTest::chartTextsUseTheRegularFont() {
  Window w;
  QVERIFY(w.form->Frame1->font().bold());  // the frame caption stays bold
  QVERIFY(!w.form->MSChart1->font().bold());
  QVERIFY(!w.form->Check1->font().bold());
}

QTEST_MAIN(Form1ChartTest)
#include "form1_chart_test.moc"
