// Broken and hostile logs opened in the main window (offscreen), one row per
// case: the records and the status line it ends with, and that the window
// still works afterwards. Then exports that cannot be written: the status
// line says so and an existing export file keeps its old bytes.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "support/fake_platform_services.h"
#include "support/kiss_log_writer.h"
#include "support/test_window.h"
#include "ui/form1.h"
#include "ui/program_state.h"
#include "ui/window_command_line.h"

using orvilex::FakePlatformServices;
using orvilex::Form1;
using orvilex::ProgramState;
using orvilex::testing::Ax25Frame;
using orvilex::testing::ByteString;
using orvilex::testing::KissLogWriter;

namespace {

using Window = orvilex::testing::TestWindow;

const char kStamp[] = "2014-09-08 10:21:33.120 UTC";

// One telemetry frame after a time stamp; field 0 shows 372.72 (count 0x0ABC).
KissLogWriter GoodLog() {
  KissLogWriter log;
  log.TimeStampText(std::string(kStamp) + ";1;2;3").Telemetry({0x0ABC});
  return log;
}

ByteString TelemetryContent(std::uint16_t first) {
  Ax25Frame frame;
  frame.Info = KissLogWriter::TelemetryPayload({first});
  return KissLogWriter::Ax25Content(frame);
}

bool WriteBytes(const std::string& path, const ByteString& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return f.good();
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Writes the log of a case at path; false when it could not be made.
using Maker = std::function<bool(const std::string& path)>;

const std::map<QString, Maker>& Makers() {
  static const std::map<QString, Maker> makers = {
      {"missing", [](const std::string&) { return true; }},
      {"directory", [](const std::string& p) { return QDir().mkdir(QString::fromStdString(p)); }},
      {"empty", [](const std::string& p) { return WriteBytes(p, {}); }},
      {"no_fend",
       [](const std::string& p) {
         ByteString b;
         for (int i = 0; i < 100000; ++i) b.push_back(static_cast<std::uint8_t>(i % 192));
         return WriteBytes(p, b);
       }},
      {"only_fends", [](const std::string& p) { return WriteBytes(p, ByteString(100000, 0xC0)); }},
      {"only_fescs", [](const std::string& p) { return WriteBytes(p, ByteString(100000, 0xDB)); }},
      {"fesc_at_end",
       [](const std::string& p) {
         KissLogWriter log = GoodLog();
         log.Fend().Raw({0x00, 0xDB});
         return log.WriteTo(p);
       }},
      {"frame_100000",
       [](const std::string& p) {
         Ax25Frame frame;
         frame.Info = KissLogWriter::TelemetryPayload({0x0FFF});
         frame.Info.resize(100000 - 17, 0x5A);
         KissLogWriter log;
         log.TimeStampText(std::string(kStamp) + ";1;2;3").Ax25(frame).Telemetry({0x0ABC});
         return log.WriteTo(p);
       }},
      {"cut_off",
       [](const std::string& p) {
         KissLogWriter log = GoodLog();
         log.OpenFrame(TelemetryContent(0x0123));
         return log.WriteTo(p);
       }},
      {"random_50mb",
       [](const std::string& p) {
         ByteString b(50u << 20);
         std::uint32_t s = 2463534242u;
         for (auto& x : b) {
           s ^= s << 13;
           s ^= s >> 17;
           s ^= s << 5;
           x = static_cast<std::uint8_t>(s >> 24);
         }
         return WriteBytes(p, b);
       }},
      {"good", [](const std::string& p) { return GoodLog().WriteTo(p); }},
      {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
      {"device link", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
  };
  return makers;
}

// Caps the size of files this process writes, for one scope; a write past
// the cap fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace

class WindowBadInputTest : public QObject {
  Q_OBJECT

 private slots:
  void badLogs_data();
  void badLogs();
  void exportNextToALogWhoseDirectoryIsGone();
  void exportOntoADirectory();
  void failedRewriteKeepsTheOldFile();
  void csvAfterALoadThatReadNothingKeepsTheOldFile();
  void exportOverItsOwnInput();
  void linkAtTheExportNameIsReplaced();
  void closingDuringAnExportKeepsTheOldFile();
  void longExportShowsHowFarItIs();
  void controlCharactersOfATimeStampAreShownAsStandIns();
  void logNamedOnTheCommandLineInASingleByteCodePage();
};

void WindowBadInputTest::badLogs_data() {
  QTest::addColumn<QString>("maker");
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<int>("records");
  QTest::addColumn<QString>("statusSuffix");  // after the log's path
  QTest::addColumn<QString>("field0");        // value box of field 0 afterwards

  QTest::newRow("missing file") << "missing"
                                << "missing.kss" << 0 << " could not be read"
                                << "";
  QTest::newRow("directory") << "directory"
                             << "logs.kss" << 0 << " could not be read"
                             << "";
  // Neither would ever end: refused at once, the window never waits on them.
  QTest::newRow("FIFO") << "fifo"
                        << "live.kss" << 0 << " is not a regular file"
                        << "";
  QTest::newRow("link to a device") << "device link"
                                    << "zero.kss" << 0 << " is not a regular file"
                                    << "";
  QTest::newRow("empty file") << "empty"
                              << "e.kss" << 0 << ""
                              << "";
  QTest::newRow("no FEND") << "no_fend"
                           << "n.kss" << 0 << ""
                           << "";
  QTest::newRow("only FENDs") << "only_fends"
                              << "f.kss" << 0 << ""
                              << "";
  QTest::newRow("only FESCs") << "only_fescs"
                              << "x.kss" << 0 << ""
                              << "";
  QTest::newRow("FESC at the end") << "fesc_at_end"
                                   << "t.kss" << 1 << ""
                                   << "372.72";
  QTest::newRow("100000-byte frame") << "frame_100000"
                                     << "big.kss" << 2 << ""
                                     << "555.42";
  QTest::newRow("frame cut off") << "cut_off"
                                 << "cut.kss" << 1 << ""
                                 << "372.72";
  QTest::newRow("50 MB random") << "random_50mb"
                                << "random.kss" << 0 << ""
                                << "";
  QTest::newRow("blanks and letters beyond ASCII") << "good"
                                                   << QString::fromUtf8(
                                                          "\xC3\x9C"
                                                          "ber den Pass \xC3\xB1 08.kss")
                                                   << 1 << ""
                                                   << "372.72";
}

void WindowBadInputTest::badLogs() {
  QFETCH(QString, maker);
  QFETCH(QString, fileName);
  QFETCH(int, records);
  QFETCH(QString, statusSuffix);
  QFETCH(QString, field0);
  QTemporaryDir dir;
  const QString path = dir.filePath(fileName);
  const std::string file = QFile::encodeName(path).toStdString();
  QVERIFY(Makers().at(maker)(file));

  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({file});
  QVERIFY(!f.Decoding());
  QVERIFY(f.MenuFileOpen->isEnabled());
  QCOMPARE(w.state.Store.Count(), records);
  QCOMPARE(w.state.RawLog.LineCount(), static_cast<std::size_t>(records));
  QCOMPARE(f.Text4->text(), path + statusSuffix);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / %1").arg(records));
  QCOMPARE(f.Text1[0]->text(), field0);

  // The window goes on working: the next log opens as usual.
  const std::string good = dir.filePath("zz-good.kss").toStdString();
  QVERIFY(GoodLog().WriteTo(good));
  f.OpenLogFiles({good});
  QCOMPARE(w.state.Store.Count(), 1);
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("372.72"));
}

void WindowBadInputTest::exportNextToALogWhoseDirectoryIsGone() {
  QTemporaryDir dir;
  const QString sub = dir.filePath("pass");
  QVERIFY(QDir().mkdir(sub));
  const std::string log = (sub + "/a.kss").toStdString();
  QVERIFY(GoodLog().WriteTo(log));
  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({log});
  QVERIFY(QDir(sub).removeRecursively());
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), sub + QStringLiteral("/a.csv could not be written"));
  f.WriteTLMFile_Click();
  QCOMPARE(f.Text4->text(), sub + QStringLiteral("/a.tlm could not be written"));
  QVERIFY(!QFileInfo::exists(sub));
}

void WindowBadInputTest::exportOntoADirectory() {
  QTemporaryDir dir;
  const std::string log = dir.filePath("a.kss").toStdString();
  QVERIFY(GoodLog().WriteTo(log));
  QVERIFY(QDir().mkdir(dir.filePath("a.csv")));
  QVERIFY(QDir().mkdir(dir.filePath("a.tlm")));
  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({log});
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("a.csv") + QStringLiteral(" could not be written"));
  f.WriteTLMFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("a.tlm") + QStringLiteral(" could not be written"));
  QVERIFY(QFileInfo(dir.filePath("a.csv")).isDir());
  QVERIFY(QDir(dir.filePath("a.tlm")).isEmpty());
}

void WindowBadInputTest::failedRewriteKeepsTheOldFile() {
  QTemporaryDir dir;
  const std::string log = dir.filePath("a.kss").toStdString();
  QVERIFY(GoodLog().WriteTo(log));
  const std::string old = "old bytes of an earlier export\r\n";
  const std::string csv = dir.filePath("a.csv").toStdString();
  const std::string tlm = dir.filePath("a.tlm").toStdString();
  QVERIFY(WriteBytes(csv, ByteString(old.begin(), old.end())));
  QVERIFY(WriteBytes(tlm, ByteString(old.begin(), old.end())));
  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({log});
  {
    const FileSizeLimit limit(200);
    f.WriteCSVFile_Click();
    QCOMPARE(f.Text4->text(), dir.filePath("a.csv") + QStringLiteral(" could not be written"));
    f.WriteTLMFile_Click();
    QCOMPARE(f.Text4->text(), dir.filePath("a.tlm") + QStringLiteral(" could not be written"));
  }
  QCOMPARE(ReadFile(csv), old);
  QCOMPARE(ReadFile(tlm), old);
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
           (QStringList{"a.csv", "a.kss", "a.tlm"}));

  // Without the cap the same commands replace the old bytes.
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("a.csv") + QStringLiteral(" has been written"));
  QVERIFY(ReadFile(csv) != old);
  QCOMPARE(QString::fromStdString(ReadFile(csv)).count("\r\n"), 2);
}

// After a load in which no file could be read, "Write CSV File" and "Write
// TLM File" write nothing: the exports of an earlier load of those logs stay.
void WindowBadInputTest::csvAfterALoadThatReadNothingKeepsTheOldFile() {
  QTemporaryDir dir;
  const std::string old = "old bytes of an earlier export\r\n";
  const std::string csv = dir.filePath("pass.csv").toStdString();
  QVERIFY(WriteBytes(csv, ByteString(old.begin(), old.end())));
  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({dir.filePath("pass.kss").toStdString()});  // moved away
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), QStringLiteral("no input file"));
  QCOMPARE(ReadFile(csv), old);
  // The listing of the (empty) record shown neither.
  const std::string tlm = dir.filePath("pass.tlm").toStdString();
  QVERIFY(WriteBytes(tlm, ByteString(old.begin(), old.end())));
  f.Text4->clear();
  f.WriteTLMFile_Click();
  QCOMPARE(f.Text4->text(), QStringLiteral("no input file"));
  QCOMPARE(ReadFile(tlm), old);
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
           (QStringList{"pass.csv", "pass.tlm"}));

  // Once a log could be read again, the table is written.
  QVERIFY(GoodLog().WriteTo(dir.filePath("pass.kss").toStdString()));
  f.OpenLogFiles({dir.filePath("pass.kss").toStdString()});
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("pass.csv") + " has been written");
}

// A log whose export name is its own name is never written over: the export
// moves aside to a free name, also when the name reaches an input some other
// way (a hard link).
void WindowBadInputTest::exportOverItsOwnInput() {
  QTemporaryDir dir;
  const std::string csvLog = dir.filePath("pass.csv").toStdString();
  const std::string tlmLog = dir.filePath("other.tlm").toStdString();
  QVERIFY(GoodLog().WriteTo(csvLog));
  QVERIFY(GoodLog().WriteTo(tlmLog));
  const std::string log = ReadFile(csvLog);
  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({csvLog, tlmLog});
  QCOMPARE(w.state.Store.Count(), 2);
  w.state.CurrentInputPath = csvLog;
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("pass_1.csv") + " has been written");
  w.state.CurrentInputPath = tlmLog;
  f.WriteTLMFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("other_1.tlm") + " has been written");
  // Also under another name of the same file.
  QVERIFY(::link(csvLog.c_str(), dir.filePath("hard.kss").toLocal8Bit().constData()) == 0);
  QVERIFY(::link(csvLog.c_str(), dir.filePath("hard.csv").toLocal8Bit().constData()) == 0);
  w.state.CurrentInputPath = dir.filePath("hard.kss").toStdString();
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("hard_1.csv") + " has been written");
  QCOMPARE(ReadFile(csvLog), log);
  QCOMPARE(ReadFile(tlmLog), log);
}

// A link at the export's name is replaced by the export, never followed into
// what it names.
void WindowBadInputTest::linkAtTheExportNameIsReplaced() {
  QTemporaryDir dir;
  const std::string log = dir.filePath("a.kss").toStdString();
  QVERIFY(GoodLog().WriteTo(log));
  const QByteArray csv = QFile::encodeName(dir.filePath("a.csv"));
  QVERIFY(::symlink("/dev/null", csv.constData()) == 0);
  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({log});
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("a.csv") + " has been written");
  struct stat info {};
  QVERIFY(::lstat(csv.constData(), &info) == 0);
  QVERIFY(S_ISREG(info.st_mode));
  QCOMPARE(QString::fromStdString(ReadFile(csv.toStdString())).count("\r\n"), 2);
  QVERIFY(::stat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode));
}

// Many records, so that the table takes several blocks.
KissLogWriter LongLog(int records) {
  KissLogWriter log;
  log.TimeStampText(std::string(kStamp) + ";1;2;3");
  for (int i = 0; i < records; ++i) log.Telemetry({static_cast<std::uint16_t>(i & 0x0FFF)});
  return log;
}

// Closing the window while a table is written abandons it: the old file
// stays and no temporary file is left.
void WindowBadInputTest::closingDuringAnExportKeepsTheOldFile() {
  QTemporaryDir dir;
  const std::string log = dir.filePath("a.kss").toStdString();
  QVERIFY(LongLog(20000).WriteTo(log));
  const std::string old = "old bytes of an earlier export\r\n";
  const std::string csv = dir.filePath("a.csv").toStdString();
  QVERIFY(WriteBytes(csv, ByteString(old.begin(), old.end())));
  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({log});
  QCOMPARE(w.state.Store.Count(), 20000);
  QSignalSpy closed(&f, &Form1::Closed);
  bool sawTemporary = false;
  w.services.OnYield = [&] {
    if (!f.Exporting() || !closed.isEmpty()) return;
    QVERIFY(!f.MenuFileOpen->isEnabled());
    QVERIFY(!f.WriteCSVFile->isEnabled());
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
      if (name.startsWith('.')) sawTemporary = true;
    }
    f.close();
  };
  f.WriteCSVFile_Click();
  QCOMPARE(closed.size(), 1);
  QVERIFY(sawTemporary);
  QVERIFY(!f.Exporting());
  QCOMPARE(ReadFile(csv), old);
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.csv", "a.kss"}));
}

// An export that takes long says in the status line how far it is, and the
// window is repainted meanwhile (it yields).
void WindowBadInputTest::longExportShowsHowFarItIs() {
  QTemporaryDir dir;
  const std::string log = dir.filePath("a.kss").toStdString();
  QVERIFY(LongLog(20000).WriteTo(log));
  Window w;
  Form1& f = *w.form;
  f.OpenLogFiles({log});
  f.SetProgressDelay(0);
  QStringList seen;
  w.services.OnYield = [&] {
    if (f.Exporting()) seen << f.Text4->text();
  };
  f.WriteCSVFile_Click();
  QVERIFY(!seen.isEmpty());
  const QRegularExpression share("^writing " + QRegularExpression::escape(dir.filePath("a.csv")) +
                                 " \\((\\d+) %\\)$");
  int last = -1;
  for (const QString& text : seen) {
    const QRegularExpressionMatch m = share.match(text);
    if (text.isEmpty() || !m.hasMatch()) continue;
    QVERIFY2(m.captured(1).toInt() >= last && m.captured(1).toInt() <= 99, qPrintable(text));
    last = m.captured(1).toInt();
  }
  QVERIFY2(last >= 0, qPrintable(seen.join('|')));
  QCOMPARE(f.Text4->text(), dir.filePath("a.csv") + " has been written");
}

// A CR LF or a tab in a time-stamp text is shown as U+FFFD in the label; the
// record keeps the bytes.
void WindowBadInputTest::controlCharactersOfATimeStampAreShownAsStandIns() {
  QTemporaryDir dir;
  KissLogWriter log;
  log.TimeStampText("2014-09-08 10:21:33.120\r\nUTC\t;1").Telemetry({0x0ABC});
  const std::string path = dir.filePath("s.kss").toStdString();
  QVERIFY(log.WriteTo(path));
  Window w;
  w.form->OpenLogFiles({path});
  QCOMPARE(w.state.Store.Timestamp(1), std::string("2014-09-08 10:21:33.120\r\nUTC\t"));
  QCOMPARE(w.form->Label5->text(),
           QString::fromUtf8("2014-09-08 10:21:33.120\xEF\xBF\xBD\xEF\xBF\xBDUTC\xEF\xBF\xBD"));
  QCOMPARE(w.state.RawLog.LineCount(), std::size_t{1});
  QVERIFY(w.state.RawLog.Line(0).rfind("2014-09-08 10:21:33.120??UTC?: 0A BC ", 0) == 0);
}

// A log whose name is not UTF-8 (caf\xE9.kss, written in Latin-1), named on
// the command line as the bytes it is, opens.
void WindowBadInputTest::logNamedOnTheCommandLineInASingleByteCodePage() {
  QTemporaryDir dir;
  const std::string directory = QFile::encodeName(dir.path()).toStdString();
  const std::string name = "caf\xE9.kss";
  QVERIFY(GoodLog().WriteTo(directory + "/" + name));
  const orvilex::WindowCommandLine line = orvilex::ParseWindowCommandLine({name}, directory);
  QVERIFY(line.What == orvilex::WindowCommandLine::Action::Run);
  QCOMPARE(line.Files, std::vector<std::string>{directory + "/" + name});
  Window w;
  w.form->OpenLogFiles(line.Files);
  QCOMPARE(w.state.Store.Count(), 1);
  QCOMPARE(w.form->Text1[0]->text(), QStringLiteral("372.72"));
  QCOMPARE(w.state.CurrentInputPath, directory + "/" + name);
  // The export is named after the same bytes.
  w.form->WriteCSVFile_Click();
  QVERIFY(::access((directory + "/caf\xE9.csv").c_str(), F_OK) == 0);
}

QTEST_MAIN(WindowBadInputTest)
#include "window_bad_input_test.moc"
