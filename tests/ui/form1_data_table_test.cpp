// "Write Data Table" of the main window, after a real load through the window.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "export/csv_table.h"
#include "export/data_table.h"
#include "support/kiss_log_writer.h"
#include "support/test_window.h"
#include "ui/form1.h"
#include "ui/program_state.h"

using orvilex::testing::KissLogWriter;
using orvilex::testing::TelemetryExtras;

namespace {

using Window = orvilex::testing::TestWindow;

// Record 1: field 16 at 2048 counts (2.5 V), the flags of fields 80 and 82
// on, satellite time 754 s. Record 2: all counts 0.
std::string WriteTwoRecordLog(const QString& path) {
  KissLogWriter log;
  TelemetryExtras extras;
  extras.Status = {1, 0, 1, 0, 0};
  // The time is held in tenths of a second: 7540 comes back as 754.0 in the last column of the
  // table.
  extras.SatelliteTime = 7540;
  std::vector<uint16_t> raw(18, 0);
  raw[16] = 2048;
  // Three numbers follow this stamp and just one, 0.5, follows the next, so the second row can
  // show that the numbers missing there are kept from here.
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1;2;3").Telemetry(raw, extras);
  // An empty list of counts still makes a record, with its counts at 0.
  log.TimeStampText("2014-09-08 10:21:43 UTC;0.5").Telemetry({});
  if (!log.WriteTo(path.toStdString())) qFatal("cannot write the fixture");
  return path.toStdString();
}

// A file that cannot be opened gives a marker text and not an empty array, so a comparison between
// two reads cannot pass by mistake for a missing file and an empty one.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

}  // namespace

// QtTest runs the private slots as test functions. Each makes its own window, so no test depends
// on the load or the status line left by another.
class Form1DataTableTest : public QObject {
  Q_OBJECT

 private slots:
  void noInputFile();
  void tableOfTheLoad();
  void failureLeavesTheWindowWorking();
  void loadThatReadNothingKeepsTheEarlierTable();
  void namedAfterTheLogInItsDirectory();
};

void Form1DataTableTest::noInputFile() {
  Window w;
  QCOMPARE(w.form->WriteDataTable->text(), QStringLiteral("Write Data Table"));
  QVERIFY(w.form->MnuSettings->actions().contains(w.form->WriteDataTable));
  w.form->WriteDataTable->trigger();
  QCOMPARE(w.form->Text4->text(), QStringLiteral("no input file"));
}

void Form1DataTableTest::tableOfTheLoad() {
  QTemporaryDir dir;
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("davezo_0908.kss"))});
  QCOMPARE(w.state.Store.Count(), 2);
  w.form->WriteDataTable->trigger();
  const QString table = dir.filePath("davezo_0908.data.csv");
  QCOMPARE(w.form->Text4->text(), table + QStringLiteral(" has been written"));

  const QByteArray bytes = ReadAll(table);
  // The same bytes as the core writes, from the captions and units the window shows.
  QCOMPARE(bytes, QByteArray::fromStdString(orvilex::DataTableText(
                      orvilex::CatalogueCaptions(), orvilex::CatalogueUnits(), w.state.Store)));
  // Splitting at LF leaves the CR on each line and one empty item after the last line end. Taking
  // that item off proves that the table ends in a line end, and leaves the caption line and two
  // records.
  QList<QByteArray> lines = bytes.split('\n');
  QCOMPARE(lines.takeLast(), QByteArray());
  QCOMPARE(lines.size(), 3);
  QVERIFY(
      lines[0].startsWith("record,time_utc,time_stamp,stamp_1,stamp_2,stamp_3,"
                          "+X Solar cell1 Curr (mA),-X Solar cell1 Curr (mA),"));
  QVERIFY(lines[0].contains(",Bus current (mA),Bus voltage (V),"));
  QVERIFY(lines[0].contains(",No-Data,Magfield Ref value (V),Magfield Y axis (\xC2\xB5T),"));
  // The caption with a comma inside is quoted, so this line cannot simply be split at commas as
  // the number rows are.
  QVERIFY(lines[0].endsWith(",Shunt 2,ADC,\"CAM1, CAM2\",CAM3,Satellite Time (s)\r"));
  QVERIFY(lines[1].startsWith(
      "1,2014-09-08T10:21:33.120Z,2014-09-08 10:21:33.120 UTC,1.0,2.0,3.0,0.0,"));
  // The CR goes first, or the last item would read "754.0" with a CR behind it.
  const QList<QByteArray> first = lines[1].chopped(1).split(',');
  // Six columns come before the fields: the record number, the UTC time, the stamp text and its
  // three numbers. Field n is therefore item 6 + n, and the 86 fields end at item 6 + 85.
  QCOMPARE(first.size(), 6 + 86);
  QCOMPARE(first[6 + 16], QByteArray("2.5"));
  QCOMPARE(first[6 + 80], QByteArray("1.0"));
  QCOMPARE(first[6 + 81], QByteArray("0.0"));
  QCOMPARE(first[6 + 82], QByteArray("1.0"));
  QCOMPARE(first[6 + 85], QByteArray("754.0"));
  // The numbers that the second time stamp does not give stay as they were.
  QVERIFY(
      lines[2].startsWith("2,2014-09-08T10:21:43.000Z,2014-09-08 10:21:43 UTC,0.5,2.0,3.0,0.0,"));

  // The design's table is a file of its own and is not touched.
  QVERIFY(!QFileInfo::exists(dir.filePath("davezo_0908.csv")));
  // Written again over the old file, leaving no temporary behind.
  QFile::resize(table, 5);
  // The table was cut to five bytes just before, so equal bytes show that its whole content is
  // replaced, not appended to.
  w.form->WriteDataTable_Click();
  QCOMPARE(ReadAll(table), bytes);
  // The two files are the log and its table.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void Form1DataTableTest::failureLeavesTheWindowWorking() {
  QTemporaryDir dir;
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("a.kss"))});
  // The table's name is derived from this path at the time of writing, while the records stay in
  // the store. Changing it by hand sends the table elsewhere without a new load.
  w.state.CurrentInputPath = dir.filePath("gone/a.kss").toStdString();
  w.form->WriteDataTable_Click();
  QCOMPARE(w.form->Text4->text(), dir.filePath("gone/a.data.csv") + " could not be written");
  // A failed write must not create the missing directory on the way.
  QVERIFY(!QFileInfo::exists(dir.filePath("gone")));

  // A directory where the table would go stays as it is.
  w.state.CurrentInputPath = dir.filePath("a.kss").toStdString();
  QVERIFY(QDir(dir.path()).mkdir("a.data.csv"));
  w.form->WriteDataTable_Click();
  QCOMPARE(w.form->Text4->text(), dir.filePath("a.data.csv") + " could not be written");
  QVERIFY(QFileInfo(dir.filePath("a.data.csv")).isDir());

  QVERIFY(QDir(dir.path()).rmdir("a.data.csv"));
  // With the obstacle removed the same window writes the same load, so the two failures have cost
  // it neither its records nor its path.
  w.form->WriteDataTable_Click();
  QCOMPARE(w.form->Text4->text(), dir.filePath("a.data.csv") + " has been written");
  QCOMPARE(ReadAll(dir.filePath("a.data.csv")).count("\r\n"), 3);
}

void Form1DataTableTest::loadThatReadNothingKeepsTheEarlierTable() {
  QTemporaryDir dir;
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("a.kss"))});
  w.form->WriteDataTable_Click();
  const QByteArray table = ReadAll(dir.filePath("a.data.csv"));
  QCOMPARE(table.count("\r\n"), 3);
  // The log is gone: the next load reads nothing, and its table would be empty.
  QVERIFY(QFile::remove(dir.filePath("a.kss")));
  w.form->OpenLogFiles({dir.filePath("a.kss").toStdString()});
  w.form->WriteDataTable_Click();
  // After a load without records the command refuses, which is what protects the table written
  // earlier from being replaced by a bare caption line.
  QCOMPARE(w.form->Text4->text(), QStringLiteral("no input file"));
  QCOMPARE(ReadAll(dir.filePath("a.data.csv")), table);
}

void Form1DataTableTest::namedAfterTheLogInItsDirectory() {
  QTemporaryDir dir;
  // The dot in the directory's name checks that the extension is looked for in the file name
  // alone.
  QVERIFY(QDir(dir.path()).mkpath("my.logs"));
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("my.logs/pass.2014.kss")),
                        WriteTwoRecordLog(dir.filePath("my.logs/zz noext"))});
  QCOMPARE(w.state.Store.Count(), 4);
  w.form->WriteDataTable_Click();
  // With several logs in one load the table is named after the last one. A name without an
  // extension just gets the suffix added.
  QCOMPARE(w.form->Text4->text(), dir.filePath("my.logs/zz noext.data.csv") + " has been written");
  // Both logs' records, numbered on through the load.
  const QByteArray bytes = ReadAll(dir.filePath("my.logs/zz noext.data.csv"));
  QCOMPARE(bytes.count("\r\n"), 5);
  QVERIFY(bytes.contains("\r\n4,2014-09-08T10:21:43.000Z,"));
  w.state.CurrentInputPath = dir.filePath("my.logs/pass.2014.kss").toStdString();
  w.form->WriteDataTable_Click();
  // The name is cut at its first dot, not its last: "pass.2014.kss" becomes "pass.data.csv".
  QCOMPARE(w.form->Text4->text(), dir.filePath("my.logs/pass.data.csv") + " has been written");
}

QTEST_MAIN(Form1DataTableTest)
#include "form1_data_table_test.moc"
