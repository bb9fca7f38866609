// SatNOGS frame exports opened in the window: mixed with a KISS log in one
// load, records shown with their reception times, the counts of the export
// in the status line.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <iterator>

#include "support/kiss_log_writer.h"
#include "support/test_window.h"
#include "ui/form1.h"

using orvilex::Form1;
using orvilex::testing::Ax25Frame;
using orvilex::testing::KissLogWriter;

namespace {

// The AX.25 bytes of a ZU1VOD telemetry frame in hex, as SatNOGS stores them
// (no KISS command byte); first is field 0's raw count.
std::string FrameHex(std::uint16_t first) {
  Ax25Frame frame;
  frame.Info = KissLogWriter::TelemetryPayload({first});
  const auto content = KissLogWriter::Ax25Content(frame);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 1; i < content.size(); ++i) {
    hex += kDigits[content[i] >> 4];
    hex += kDigits[content[i] & 15];
  }
  return hex;
}

std::string WriteText(const QTemporaryDir& dir, const QString& name, const std::string& text) {
  const std::string path = dir.filePath(name).toStdString();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

class Form1SatnogsTest : public QObject {
  Q_OBJECT

 private slots:
  void exportsOpenWithKissLogsAndShowTheirCounts();
  void pageWithoutEntriesIsNamedInTheStatusLine();
  void csvTableOfAFramesTableGoesBesideIt();
};

void Form1SatnogsTest::exportsOpenWithKissLogsAndShowTheirCounts() {
  QTemporaryDir dir;
  KissLogWriter log;
  log.TimeStampText("2014-09-08 09:00:00.500 UTC;1;2;3").Telemetry({737});
  const std::string kiss = dir.filePath("a_pass.kss").toStdString();
  QVERIFY(log.WriteTo(kiss));
  // Line 3 is heard a second time 3 s later; line 4 cannot be read.
  const std::string table =
      WriteText(dir, "b_satnogs.csv",
                "2014-09-08 10:21:43|" + FrameHex(2212) + "\r\n" + "2014-09-08 10:21:33|" +
                    FrameHex(1475) + "\r\n" + "2014-09-08 10:21:46|" + FrameHex(2212) + "\r\n" +
                    "2014-09-08 10:21:4|" + FrameHex(1475) + "\r\n");
  orvilex::testing::TestWindow w;
  w.Show();
  Form1& f = *w.form;
  w.services.QueueChosen({table, kiss});
  f.MenuFileOpen->trigger();

  QCOMPARE(w.state.Store.Count(), 3);
  QCOMPARE(f.Text4->text(), QString::fromStdString(table) +
                                QStringLiteral(": 2 records, 1 duplicate left out, 1 entry skipped "
                                               "(the first at line 4)"));
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 3"));
  QCOMPARE(f.Label5->text(), QStringLiteral("2014-09-08 09:00:00.500 UTC"));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("99.96"));
  // The export's records follow in order of reception time.
  f.HScroll1->setValue(2);
  QCOMPARE(f.Label5->text(), QStringLiteral("2014-09-08 10:21:33.000 UTC"));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("200.06"));
  f.HScroll1->setValue(3);
  QCOMPARE(f.Label5->text(), QStringLiteral("2014-09-08 10:21:43.000 UTC"));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("300.02"));
  QCOMPARE(QString::fromStdString(w.state.RawLog.Line(1)).left(31),
           QStringLiteral("2014-09-08 10:21:33.000 UTC: 05"));
}

void Form1SatnogsTest::pageWithoutEntriesIsNamedInTheStatusLine() {
  QTemporaryDir dir;
  const std::string page = WriteText(dir, "page.json", "{\"count\": 0, \"next\": null}");
  orvilex::testing::TestWindow w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({page});
  QCOMPARE(w.state.Store.Count(), 0);
  QCOMPARE(f.Text4->text(),
           QString::fromStdString(page) +
               QStringLiteral(": JSON without an array of entries, 0 records, 0 duplicates left "
                              "out, 0 entries skipped"));
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 0"));
}

// The CSV table of a frames table "x.csv" would be "x.csv" itself: it goes
// to "x_1.csv" and the export stays as it was.
void Form1SatnogsTest::csvTableOfAFramesTableGoesBesideIt() {
  QTemporaryDir dir;
  const std::string text = "2014-09-08 10:21:33|" + FrameHex(1475) + "\r\n";
  const std::string table = WriteText(dir, "pass.csv", text);
  orvilex::testing::TestWindow w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({table});
  QCOMPARE(w.state.Store.Count(), 1);
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("pass_1.csv") + QStringLiteral(" has been written"));
  std::ifstream in(table, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QCOMPARE(kept, text);
  QVERIFY(QFile::exists(dir.filePath("pass_1.csv")));
}

QTEST_MAIN(Form1SatnogsTest)
#include "form1_satnogs_test.moc"
