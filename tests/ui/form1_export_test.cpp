// "Write TLM File" and "Write CSV File" of the main window, after a real load
// through the window.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "support/fake_platform_services.h"
#include "support/kiss_log_writer.h"
#include "support/test_window.h"
#include "ui/form1.h"
#include "ui/program_state.h"

using orvilex::FakePlatformServices;
using orvilex::Form1;
using orvilex::ProgramState;
using orvilex::testing::KissLogWriter;
using orvilex::testing::TelemetryExtras;

namespace {

using Window = orvilex::testing::TestWindow;

// Record 1: field 0 at 4096 counts, field 16 at 2048, field 17 at 1000, the
// flags of fields 80 and 82 on, satellite time 754 s. Record 2: all counts 0.
std::string WriteTwoRecordLog(const QString& path) {
  KissLogWriter log;
  TelemetryExtras extras;
  // The five flags become fields 80 to 84, directly before the satellite time in field 85.
  extras.Status = {1, 0, 1, 0, 0};
  // Tenths of a second: 7540 is shown as 754 s.
  extras.SatelliteTime = 7540;
  std::vector<uint16_t> raw(18, 0);
  // 4096 counts in field 0 come out as 555.56 mA in the expected texts below.
  raw[0] = 4096;
  raw[16] = 2048;
  // Field 17 is a temperature that falls as its count rises: 1000 counts give 54.52, and the 0
  // counts of the second record give 101.68.
  raw[17] = 1000;
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1;2;3").Telemetry(raw, extras);
  // Counts of 0 do not mean values of 0. The temperature fields and three of the gyro fields have
  // an offset, which is why the second expected row is not a row of zeros.
  log.TimeStampText("2014-09-08 10:21:43.120 UTC;1;2;3").Telemetry({});
  if (!log.WriteTo(path.toStdString())) qFatal("cannot write the fixture");
  return path.toStdString();
}

// The marker text keeps a missing file from looking like an empty one when its bytes are compared.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// The caption line and the two records as the window's command writes them: two decimals, a
// semicolon after each field including the last, and CR LF at the end. "CAM1, CAM2" needs no
// quotes because the comma is not the separator here. Blanks at the end of a caption, as in "Bus
// current ", belong to the expected bytes.
const char kExpectedCsv[] =
    "+X Solar cell1 Curr;-X Solar cell1 Curr;-X Solar cell2 Curr;-Y Solar cell1 Curr;"
    "-Y Solar cell2 Curr;-Y Solar cell3 Curr;+Y Solar cell1 Curr;+Y Solar cell2 Curr;"
    "+Y Solar cell3 Curr;+Z Solar cell1 Curr;+Z Solar cell2 Curr;+Z Solar cell3 Curr;"
    "-Z Solar cell1 Curr;-Z Solar cell2 Curr;-Z Solar cell3 Curr;Bus current ;"
    "Bus voltage ;Sat surface+X;Sat surface+Y;Sat surface+Z;Sat surface-X;Sat surface-Y;"
    "Sat surface-Z;Batt 2;Batt 1;Receiver2;Transmitter2;Receiver1;Transmitter1;"
    "Gyro sensor Y axis;Gyro sensor X axis;Gyro sensor Z axis;Magnetic field sensor;"
    "Magnetic valve 1;storage box top;ADC board;EPS board;CDH1 board;CAM3 board;"
    "FMR1 board;bottom of membrane;InflatableTube1;InflatableTube2;Inside pipe;"
    "Inside storage box;prim pressure;sec pressure;No-Data;Magfield Ref value;"
    "Magfield Y axis;Magfield X axis;Magfield Z axis;Gyro Y axis;Gyro X axis;"
    "Gyro Z axis;No-Data;Sun sensor 1+X;Sun sensor 1-X;Sun sensor 1+Y;Sun sensor 1-Y;"
    "Sun sensor 2+X;Sun sensor 2-X;Sun sensor 2+Y;Sun sensor 2-Y;Sun sensor 4-Y;"
    "Sun sensor 4+Y;Sun sensor 4-X;Sun sensor 4+X;Sun sensor 3-Y;Sun sensor 3+Y;"
    "Sun sensor 3-X;Sun sensor 3+X;Sun sensor 6-Y;Sun sensor 6+Y;Sun sensor 6-X;"
    "Sun sensor 6+X;Sun sensor 5-Y;Sun sensor 5+Y;Sun sensor 5-X;Sun sensor 5+X ;"
    "Shunt 1;Shunt 2;ADC;CAM1, CAM2;CAM3;Satellite Time;"
    "\r\n"
    "555.56;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
    "0.00;0.00;2.50;54.52;99.23;98.47;97.99;98.77;99.77;103.46;100.84;98.91;"
    "100.19;97.61;99.70;106.55;100.05;108.37;95.37;98.82;101.98;99.71;99.26;"
    "100.56;100.05;98.67;96.65;98.53;98.00;98.92;98.69;0.00;0.00;0.00;0.00;0.00;"
    "0.00;0.00;-2.20;2.20;-2.21;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
    "0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
    "0.00;1.00;0.00;1.00;0.00;0.00;754.00;"
    "\r\n"
    "0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
    "0.00;0.00;101.68;99.23;98.47;97.99;98.77;99.77;103.46;100.84;98.91;100.19;"
    "97.61;99.70;106.55;100.05;108.37;95.37;98.82;101.98;99.71;99.26;100.56;"
    "100.05;98.67;96.65;98.53;98.00;98.92;98.69;0.00;0.00;0.00;0.00;0.00;0.00;"
    "0.00;-2.20;2.20;-2.21;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
    "0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
    "0.00;0.00;0.00;0.00;0.00;0.00;"
    "\r\n";

}  // namespace

// Each test has its own window and temporary directory, so files and status texts cannot leak from
// one test to the next.
class Form1ExportTest : public QObject {
  Q_OBJECT

 private slots:
  void noInputFile();
  void csvTableOfTheLoad();
  void listingOfTheShownRecord();
  void listingAfterTooManyFilesHoldsCaptionsAndUnits();
  void listingFollowsWhatTheWindowShows();
  void writeIntoAMissingDirectoryFails();
  void namesKeepTheLogsDirectory();
};

// Nothing has been loaded, so both commands have no path to derive a name from and must say so.
void Form1ExportTest::noInputFile() {
  QTemporaryDir dir;
  Window w;
  w.form->WriteTLMFile_Click();
  QCOMPARE(w.form->Text4->text(), QStringLiteral("no input file"));
  // The same text is expected each time, so the line is emptied between the commands. Otherwise
  // the message of the one before would satisfy the next check.
  w.form->Text4->clear();
  w.form->WriteCSVFile_Click();
  QCOMPARE(w.form->Text4->text(), QStringLiteral("no input file"));
  // The menu commands run the same code.
  w.form->Text4->clear();
  w.form->WriteCSVFile->trigger();
  QCOMPARE(w.form->Text4->text(), QStringLiteral("no input file"));
  w.form->Text4->clear();
  w.form->WriteTLMFile->trigger();
  QCOMPARE(w.form->Text4->text(), QStringLiteral("no input file"));
}

void Form1ExportTest::csvTableOfTheLoad() {
  QTemporaryDir dir;
  Window w;
  const std::string log = WriteTwoRecordLog(dir.filePath("davezo_0908.kss"));
  w.form->OpenLogFiles({log});
  QCOMPARE(w.state.Store.Count(), 2);
  w.form->WriteCSVFile->trigger();
  const QString csv = dir.filePath("davezo_0908.csv");
  QCOMPARE(w.form->Text4->text(), csv + QStringLiteral(" has been written"));
  // The comparison covers the whole file, so a change to a caption, a conversion, the rounding or
  // the separator shows up here.
  QCOMPARE(ReadAll(csv), QByteArray(kExpectedCsv));

  // Written again over the old file.
  QFile::resize(csv, 5);
  w.form->WriteCSVFile_Click();
  // The file was cut to five bytes before this write, so a write that appended or left the old
  // content would not match.
  QCOMPARE(ReadAll(csv), QByteArray(kExpectedCsv));
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left
}

// The listing holds the one record shown in the window, two fields to a line, while the CSV table
// holds the whole load.
void Form1ExportTest::listingOfTheShownRecord() {
  QTemporaryDir dir;
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("davezo_0908.kss"))});
  w.form->WriteTLMFile->trigger();
  const QString tlm = dir.filePath("davezo_0908.tlm");
  QCOMPARE(w.form->Text4->text(), tlm + QStringLiteral(" has been written"));
  const QByteArray bytes = ReadAll(tlm);
  QList<QByteArray> lines = bytes.split('\n');
  QCOMPARE(lines.takeLast(), QByteArray());  // the last line ends in CR LF too
  QCOMPARE(lines.size(), 46);
  for (const QByteArray& line : lines) QVERIFY(line.endsWith('\r'));
  QCOMPARE(lines[0], QByteArray("Orvilex   DAVEZO housekeeping telemetry, by Varnok\r"));
  QCOMPARE(lines[1], QByteArray(54, '=') + '\r');
  QCOMPARE(lines[2], QByteArray("\r"));
  // A field takes 50 characters: 32 for the caption, 10 for the value and 8 for the unit. Six
  // characters with the bar stand between the two halves, which gives 106.
  QCOMPARE(lines[3], QByteArray("+X Solar cell1 Curr             555.56    mA         |  "
                                "-X Solar cell1 Curr             0.00      mA      \r"));
  QCOMPARE(lines[11], QByteArray("Bus voltage                     2.50      V          |  "
                                 "Sat surface+X                   54.52     C       \r"));
  QCOMPARE(lines[26], QByteArray("sec pressure                    0.00      kPA        |  "
                                 "No-Data                         0.00              \r"));
  // The micro sign is the single Latin-1 byte B5 in the listing, whereas the data table writes it
  // as two bytes of UTF-8.
  QCOMPARE(lines[27], QByteArray("Magfield Ref value              0.00      V          |  "
                                 "Magfield Y axis                 0.00      \xB5T      \r"));
  // Flags are listed as words instead of numbers: field 80 is 1 and reads ON, field 81 is 0 and
  // reads OFF.
  QCOMPARE(lines[43], QByteArray("Shunt 1                         ON                   |  "
                                 "Shunt 2                         OFF               \r"));
  // The satellite time is given in seconds and again as days and clock time: 754 s is 12 minutes
  // and 34 seconds. The unit follows directly because the value has used up its column.
  QCOMPARE(lines[45], QByteArray("CAM3                            STOP                 |  "
                                 "Satellite Time                  754 -> 0d 00:12:34s       \r"));
  for (int i = 3; i < 45; ++i) QCOMPARE(lines[i].size(), 107);  // 106 and the CR
}

void Form1ExportTest::listingAfterTooManyFilesHoldsCaptionsAndUnits() {
  QTemporaryDir dir;
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("a.kss"))});
  // The answer has to be queued before the open command runs, because the command asks the fake
  // services for it.
  w.services.QueueTooMany();
  w.form->MenuFileOpen_Click();
  w.form->WriteTLMFile_Click();
  // The refused choice drops the records but keeps the input path, so the exports still have a
  // name to write to.
  QCOMPARE(w.form->Text4->text(), dir.filePath("a.tlm") + QStringLiteral(" has been written"));
  const QList<QByteArray> lines = ReadAll(dir.filePath("a.tlm")).split('\n');
  // The value column is blank but keeps its 10 characters, so the units stay where they are in a
  // filled listing.
  QCOMPARE(lines[3], QByteArray("+X Solar cell1 Curr                       mA         |  "
                                "-X Solar cell1 Curr                       mA      \r"));
  QCOMPARE(lines[27], QByteArray("Magfield Ref value                        V          |  "
                                 "Magfield Y axis                           \xB5T      \r"));
  // With no value to overrun the column, the unit of the satellite time stands in its regular
  // place.
  QCOMPARE(lines[45], QByteArray("CAM3                                                 |  "
                                 "Satellite Time                            s       \r"));
  // And the table holds the caption line only.
  w.form->WriteCSVFile_Click();
  const QByteArray csv = ReadAll(dir.filePath("a.csv"));
  // The expected text is cut after its first CR LF; the 2 takes the line end itself into the
  // comparison.
  QCOMPARE(csv, QByteArray(kExpectedCsv).left(QByteArray(kExpectedCsv).indexOf("\r\n") + 2));
}

void Form1ExportTest::listingFollowsWhatTheWindowShows() {
  QTemporaryDir dir;
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("a.kss"))});
  // The navigator counts from 1, so 2 shows the second record.
  w.form->HScroll1->setValue(2);
  w.form->WriteTLMFile_Click();
  const QList<QByteArray> lines = ReadAll(dir.filePath("a.tlm")).split('\n');
  QCOMPARE(lines[3], QByteArray("+X Solar cell1 Curr             0.00      mA         |  "
                                "-X Solar cell1 Curr             0.00      mA      \r"));
  // A time of 0 is still written out in both forms, not left blank.
  QCOMPARE(lines[45], QByteArray("CAM3                            STOP                 |  "
                                 "Satellite Time                  0 -> 0d 00:00:00s       \r"));
}

void Form1ExportTest::writeIntoAMissingDirectoryFails() {
  QTemporaryDir dir;
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("a.kss"))});
  // Two directory levels are missing, so a write that created even the first of them would be
  // noticed below.
  const QString gone = dir.filePath("gone/sub/a.kss");
  w.state.CurrentInputPath = gone.toStdString();
  w.form->WriteTLMFile_Click();
  QCOMPARE(w.form->Text4->text(), dir.filePath("gone/sub/a.tlm") + " could not be written");
  w.form->WriteCSVFile_Click();
  QCOMPARE(w.form->Text4->text(), dir.filePath("gone/sub/a.csv") + " could not be written");
  QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
  // The window goes on working.
  w.state.CurrentInputPath = dir.filePath("a.kss").toStdString();
  // The same load is written once the path is valid again, so the failures have not cleared the
  // records.
  w.form->WriteCSVFile_Click();
  QCOMPARE(w.form->Text4->text(), dir.filePath("a.csv") + " has been written");
}

void Form1ExportTest::namesKeepTheLogsDirectory() {
  QTemporaryDir dir;
  // If the extension were searched for in the whole path, the dot in this directory's name would
  // be taken for it.
  QVERIFY(QDir(dir.path()).mkpath("my.logs"));
  Window w;
  w.form->OpenLogFiles({WriteTwoRecordLog(dir.filePath("my.logs/pass.2014.kss")),
                        WriteTwoRecordLog(dir.filePath("my.logs/zz noext"))});
  QCOMPARE(w.state.Store.Count(), 4);
  w.form->WriteCSVFile_Click();
  // The last log of the load gives the name, and without an extension the suffix is simply added.
  QCOMPARE(w.form->Text4->text(), dir.filePath("my.logs/zz noext.csv") + " has been written");
  w.state.CurrentInputPath = dir.filePath("my.logs/pass.2014.kss").toStdString();
  w.form->WriteTLMFile_Click();
  // Everything from the first dot of the file name is dropped, "2014" included.
  QCOMPARE(w.form->Text4->text(), dir.filePath("my.logs/pass.tlm") + " has been written");
  QVERIFY(QFileInfo::exists(dir.filePath("my.logs/pass.tlm")));
  // This is the file that a cut at the directory's dot would have produced.
  QVERIFY(!QFileInfo::exists(dir.filePath("my.tlm")));
  // All four records, from both files, in the table.
  QCOMPARE(ReadAll(dir.filePath("my.logs/zz noext.csv")).count("\r\n"), 5);

  // Letters beyond ASCII in the path.
  const QString umlaut =
      dir.filePath(QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                     "e/\xC3\x9C"
                                     "bung 1.kss"));
  // The directory must exist before the log is written, since the fixture ends the program when it
  // cannot write.
  QVERIFY(QDir(dir.path()).mkpath(QFileInfo(umlaut).path()));
  w.form->OpenLogFiles({WriteTwoRecordLog(umlaut)});  // UTF-8 file names
  // The count is 2 and not 6: a new load replaces the four records of the one before.
  QCOMPARE(w.state.Store.Count(), 2);
  w.form->WriteTLMFile_Click();
  // The literals are split after the hex escapes because the letters "e" and "b" that follow are
  // hex digits themselves and would be read as part of the escape.
  const QString listing =
      dir.filePath(QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                     "e/\xC3\x9C"
                                     "bung 1.tlm"));
  QCOMPARE(w.form->Text4->text(), listing + " has been written");
  QVERIFY(QFileInfo::exists(listing));
}

QTEST_MAIN(Form1ExportTest)
#include "form1_export_test.moc"
