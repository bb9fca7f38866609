// The open command of the main window: order of decoding, the refresh after
// every file, cancel, too many files, bad files, and what may happen while a
// load is running. Also logs named at start and logs dropped on the window.

#include <QAction>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "support/fake_platform_services.h"
#include "support/kiss_log_writer.h"
#include "support/test_window.h"
#include "ui/form1.h"
#include "ui/history_chart.h"
#include "ui/program_state.h"

using orvilex::FakePlatformServices;
using orvilex::Form1;
using orvilex::MessageIcon;
using orvilex::ProgramState;
using orvilex::testing::KissLogWriter;

namespace {

using Window = orvilex::testing::TestWindow;

// A log of `records` telemetry frames whose field 0 count is `mark` (so the
// file a record came from can be told), after one time-stamp frame.
std::string WriteLog(const QTemporaryDir& dir, const QString& name, int records, uint16_t mark) {
  KissLogWriter log;
  log.TimeStampText("2014-09-08 10:21:33.120 UTC;1;2;3");
  for (int i = 0; i < records; ++i) log.Telemetry({mark});
  const std::string path = dir.filePath(name).toStdString();
  if (!log.WriteTo(path)) qFatal("cannot write the fixture");
  return path;
}

// Field 0 is (5 * R) / (4096 * 9) * 1000 mA: the counts 737, 1475 and 2212
// show as 99.96, 200.06 and 300.02.
constexpr uint16_t kMarkA = 737, kMarkB = 1475, kMarkC = 2212;

// What the window showed at one yield.
struct Seen {
  QString status;
  int count;
  int chartRows;
  QString navigator;
  bool openEnabled;
  bool decoding;
  bool waitCursor;
};

}  // namespace

class Form1OpenTest : public QObject {
  Q_OBJECT

 private slots:
  void filesAreDecodedInNameOrderWithARefreshAfterEach();
  void navigatorKeepsItsPlaceUnlessTheMaximumShrinks();
  void cancelDecodesThePreviousChoiceAgain();
  void cancelOnFirstUseDecodesNothing();
  void tooManyFilesShowsTheMessageAndTheEmptyStore();
  void dialogFailureShowsTheEmptyStore();
  void fileWithoutTelemetryGivesAnEmptyNavigator();
  void unreadableFileDoesNotStopTheLoad();
  void randomBytesDoNotStopTheLoad();
  void openIsDisabledWhileDecoding();
  void exitDuringDecodingStopsAtOnce();
  void exitDuringAParallelLoadStopsAtOnce();
  void closingTheWindowDuringDecodingStopsAtOnce();
  void rawLogPaneShowsTheLoad();
  void logsNamedAtStartOpenAsIfChosen();
  void droppedLogsOpenAsIfChosen();
  void manyFilesAreRefreshedAtMostEveryInterval();
  void longFileShowsRecordsAndHowFarItIsWhileDecoded();
};

void Form1OpenTest::filesAreDecodedInNameOrderWithARefreshAfterEach() {
  QTemporaryDir dir;
  const std::string b = WriteLog(dir, "b.kss", 2, kMarkB);
  const std::string a = WriteLog(dir, "A.kss", 3, kMarkA);
  const std::string c = WriteLog(dir, "c.kss", 1, kMarkC);
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.SetRefreshInterval(0);  // the refresh after every file, however fast it was decoded
  f.SetYieldInterval(0);    // and a yield before every file
  std::vector<Seen> seen;
  w.services.OnYield = [&] {
    seen.push_back(Seen{f.Text4->text(), w.state.Store.Count(), f.MSChart1->RowCount(),
                        f.Text2->text(), f.MenuFileOpen->isEnabled(), f.Decoding(),
                        w.services.WaitCursor});
  };
  w.services.QueueChosen({c, b, a});
  f.MenuFileOpen->trigger();

  QCOMPARE(w.services.OpenDialogCalls, 1);
  QCOMPARE(f.List3, (std::vector<std::string>{a, b, c}));
  for (const Seen& s : seen) {
    QVERIFY(!s.openEnabled);
    QVERIFY(s.decoding);
  }
  // One yield before each file, after its path is in the status line; the
  // window has been refreshed for the files before it. A slow machine may
  // add yields inside a file: only the first yield of each file counts here.
  std::vector<Seen> all;
  all.swap(seen);
  for (const Seen& s : all) {
    if (seen.empty() || seen.back().status != s.status) seen.push_back(s);
  }
  QCOMPARE(seen.size(), std::size_t(3));
  QCOMPARE(seen[0].status, QString::fromStdString(a));
  QCOMPARE(seen[0].count, 0);
  QCOMPARE(seen[1].status, QString::fromStdString(b));
  QCOMPARE(seen[1].count, 3);
  QCOMPARE(seen[1].chartRows, 3);
  QCOMPARE(seen[1].navigator, QStringLiteral("#1 / 3"));
  QCOMPARE(seen[2].status, QString::fromStdString(c));
  QCOMPARE(seen[2].count, 5);
  QCOMPARE(seen[2].chartRows, 5);
  QCOMPARE(seen[2].navigator, QStringLiteral("#1 / 5"));

  // After the last file.
  QCOMPARE(w.state.CurrentInputPath, c);
  QCOMPARE(f.Text4->text(), QString::fromStdString(c));
  QCOMPARE(w.state.Store.Count(), 6);
  QCOMPARE(f.HScroll1->maximum(), 6);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 6"));
  QCOMPARE(w.state.SelectedField, 17);
  QVERIFY(f.Option1[17]->isChecked());
  QCOMPARE(f.Frame1->title(), QStringLiteral("Sat surface+X (C)"));
  QCOMPARE(f.MSChart1->RowCount(), 6);
  QCOMPARE(f.MSChart1->Field(), 17);
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("99.96"));  // record 1 is A's
  f.HScroll1->setValue(4);
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("200.06"));
  f.HScroll1->setValue(6);
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("300.02"));
  QVERIFY(f.MenuFileOpen->isEnabled());
  QVERIFY(!f.Decoding());
  QVERIFY(!w.services.WaitCursor);
  QCOMPARE(w.state.RawLog.LineCount(), std::size_t{6});
}

void Form1OpenTest::navigatorKeepsItsPlaceUnlessTheMaximumShrinks() {
  QTemporaryDir dir;
  const std::string six = WriteLog(dir, "six.kss", 6, kMarkA);
  const std::string three = WriteLog(dir, "three.kss", 3, kMarkB);
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({six});
  f.HScroll1->setValue(5);
  f.OpenLogFiles({three});
  QCOMPARE(f.HScroll1->value(), 3);
  QCOMPARE(f.Text2->text(), QStringLiteral("#3 / 3"));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("200.06"));
  f.OpenLogFiles({six});
  QCOMPARE(f.HScroll1->value(), 3);
  QCOMPARE(f.Text2->text(), QStringLiteral("#3 / 6"));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("99.96"));
}

void Form1OpenTest::cancelDecodesThePreviousChoiceAgain() {
  QTemporaryDir dir;
  const std::string a = WriteLog(dir, "a.kss", 3, kMarkA);
  const std::string b = WriteLog(dir, "b.kss", 2, kMarkB);
  Window w;
  w.Show();
  Form1& f = *w.form;
  w.services.QueueChosen({b, a});
  f.MenuFileOpen_Click();
  QCOMPARE(w.state.Store.Count(), 5);
  w.services.QueueCancel();
  f.MenuFileOpen_Click();
  QCOMPARE(w.services.OpenDialogCalls, 2);
  QCOMPARE(w.state.Store.Count(), 5);
  QCOMPARE(w.state.RawLog.LineCount(), std::size_t{5});  // the log starts afresh too
  QCOMPARE(w.state.CurrentInputPath, b);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 5"));
  QCOMPARE(f.MSChart1->RowCount(), 5);
  QVERIFY(w.services.Messages.empty());
}

void Form1OpenTest::cancelOnFirstUseDecodesNothing() {
  Window w;
  w.Show();
  Form1& f = *w.form;
  w.services.QueueCancel();
  f.MenuFileOpen_Click();
  QCOMPARE(w.services.OpenDialogCalls, 1);
  QCOMPARE(w.state.Store.Count(), 0);
  QCOMPARE(w.state.CurrentInputPath, std::string());
  QCOMPARE(f.Text2->text(), QString());
  QCOMPARE(f.Text4->text(), QString());
  QVERIFY(f.MenuFileOpen->isEnabled());
}

void Form1OpenTest::tooManyFilesShowsTheMessageAndTheEmptyStore() {
  QTemporaryDir dir;
  const std::string a = WriteLog(dir, "a.kss", 3, kMarkA);
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({a});
  f.HScroll1->setValue(2);
  f.Option1_Click(45);
  w.services.QueueTooMany();
  f.MenuFileOpen_Click();

  QCOMPARE(w.services.Messages.size(), std::size_t{1});
  QCOMPARE(w.services.Messages[0].Text,
           QString::fromUtf8("Es wurden zu viele Dateien ausgew\xC3\xA4hlt!"));
  QCOMPARE(w.services.Messages[0].Title, QString());
  QCOMPARE(w.services.Messages[0].Icon, MessageIcon::None);
  QCOMPARE(w.state.Store.Count(), 0);
  QCOMPARE(w.state.RawLog.LineCount(), std::size_t{0});
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 0"));
  QCOMPARE(f.HScroll1->value(), 1);
  QCOMPARE(f.MSChart1->RowCount(), 0);
  for (int i = 0; i < orvilex::kFieldCount; ++i) QCOMPARE(f.Text1[i]->text(), QString());
  QCOMPARE(f.Label5->text(), QString());
  // The earlier choice is kept: cancelling now loads it again.
  QCOMPARE(f.List3, std::vector<std::string>{a});
  QCOMPARE(w.state.CurrentInputPath, a);
  w.services.QueueCancel();
  f.MenuFileOpen_Click();
  QCOMPARE(w.state.Store.Count(), 3);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 3"));
}

void Form1OpenTest::dialogFailureShowsTheEmptyStore() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteLog(dir, "a.kss", 3, kMarkA)});
  w.services.QueueFailed();
  f.MenuFileOpen_Click();
  QVERIFY(w.services.Messages.empty());
  QCOMPARE(w.state.Store.Count(), 0);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 0"));
  QCOMPARE(f.MSChart1->RowCount(), 0);
  QCOMPARE(f.Text1[17]->text(), QString());
}

void Form1OpenTest::fileWithoutTelemetryGivesAnEmptyNavigator() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteLog(dir, "a.kss", 3, kMarkA)});
  f.OpenLogFiles({WriteLog(dir, "none.kss", 0, kMarkA)});
  QCOMPARE(w.state.Store.Count(), 0);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 0"));
  QCOMPARE(f.Text1[0]->text(), QString());  // not record 1 of the earlier load
  QCOMPARE(f.MSChart1->RowCount(), 0);
}

void Form1OpenTest::unreadableFileDoesNotStopTheLoad() {
  QTemporaryDir dir;
  const std::string a = WriteLog(dir, "a.kss", 3, kMarkA);
  const std::string missing = dir.filePath("b-missing.kss").toStdString();
  const std::string directory = dir.filePath("c-directory.kss").toStdString();
  QVERIFY(QDir().mkdir(QString::fromStdString(directory)));
  const std::string d = WriteLog(dir, "d.kss", 2, kMarkB);
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({missing, a, directory});
  QCOMPARE(w.state.Store.Count(), 3);
  QCOMPARE(w.state.CurrentInputPath, directory);
  QCOMPARE(f.Text4->text(),
           QString::fromStdString(directory) + QStringLiteral(" could not be read"));
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 3"));
  QVERIFY(f.MenuFileOpen->isEnabled());

  f.OpenLogFiles({missing, d});
  QCOMPARE(w.state.Store.Count(), 2);
  QCOMPARE(f.Text4->text(), QString::fromStdString(d));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("200.06"));
}

void Form1OpenTest::randomBytesDoNotStopTheLoad() {
  QTemporaryDir dir;
  // 4 MB of noise, FENDs and escapes included.
  QByteArray noise(4 << 20, Qt::Uninitialized);
  quint32 x = 2463534242u;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  const QString noisePath = dir.filePath("a-noise.kss");
  QFile file(noisePath);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(noise), noise.size());
  file.close();
  const std::string good = WriteLog(dir, "b.kss", 2, kMarkB);
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({noisePath.toStdString(), good});
  QCOMPARE(w.state.Store.Count(), 2);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 2"));
  QCOMPARE(f.Text4->text(), QString::fromStdString(good));
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("200.06"));
  QVERIFY(f.MenuFileOpen->isEnabled());
  f.WriteCSVFile_Click();
  QCOMPARE(f.Text4->text(), dir.filePath("b.csv") + QStringLiteral(" has been written"));
}

void Form1OpenTest::openIsDisabledWhileDecoding() {
  QTemporaryDir dir;
  const std::string a = WriteLog(dir, "a.kss", 2, kMarkA);
  const std::string b = WriteLog(dir, "b.kss", 2, kMarkB);
  Window w;
  w.Show();
  Form1& f = *w.form;
  int nested = 0;
  w.services.OnYield = [&] {
    if (nested++ > 0) return;
    // Another open in the middle of the load does nothing.
    QVERIFY(!f.MenuFileOpen->isEnabled());
    w.services.QueueChosen({b});
    f.MenuFileOpen->trigger();
    f.MenuFileOpen_Click();
    f.OpenLogFiles({b});
    // Other commands run on the records decoded so far.
    f.Option1_Click(16);
    f.WriteCSVFile_Click();
  };
  w.services.QueueChosen({a, b});
  f.MenuFileOpen_Click();
  QCOMPARE(w.services.OpenDialogCalls, 1);
  QCOMPARE(w.state.Store.Count(), 4);
  QCOMPARE(f.List3, (std::vector<std::string>{a, b}));
  QVERIFY(f.MenuFileOpen->isEnabled());
  QVERIFY(QFile::exists(dir.filePath("a.csv")));
  QCOMPARE(w.services.YieldCount >= 2, true);
}

// Records of a log that takes well over the 10 ms between two yields to
// decode, even now that decoding only copies the frames.
constexpr int kBigLogRecords = 300000;

void Form1OpenTest::exitDuringDecodingStopsAtOnce() {
  QTemporaryDir dir;
  // Big enough that decoding takes well over the 10 ms between yields.
  const std::string big = WriteLog(dir, "a-big.kss", kBigLogRecords, kMarkA);
  const std::string next = WriteLog(dir, "b.kss", 2, kMarkB);
  Window w;
  w.Show();
  Form1& f = *w.form;
  // One thread, so that records come frame by frame and the stop can be
  // seen in the middle of the file.
  w.state.Decoder.SetThreads(1);
  QSignalSpy closed(&f, &Form1::Closed);
  bool cursorDuringLoad = false;
  w.services.OnYield = [&] {
    // The first yield comes before the file, the second in its middle.
    if (w.services.YieldCount == 2) {
      cursorDuringLoad = w.services.WaitCursor;
      f.MenuFileExit->trigger();
    }
  };
  f.OpenLogFiles({big, next});
  QVERIFY(w.services.YieldCount >= 2);
  QVERIFY(cursorDuringLoad);
  QCOMPARE(closed.count(), 1);
  QVERIFY(!f.isVisible());
  QVERIFY(w.state.Store.Count() > 0);
  QVERIFY(w.state.Store.Count() < kBigLogRecords);
  QCOMPARE(w.state.CurrentInputPath, big);  // the next file was not started
  QVERIFY(!f.Decoding());
  QVERIFY(!w.services.WaitCursor);
}

void Form1OpenTest::exitDuringAParallelLoadStopsAtOnce() {
  QTemporaryDir dir;
  // Large enough to be decoded on several threads, window by window.
  const std::string big = WriteLog(dir, "a-big.kss", kBigLogRecords, kMarkA);
  const std::string next = WriteLog(dir, "b.kss", 2, kMarkB);
  Window w;
  w.Show();
  Form1& f = *w.form;
  w.state.Decoder.SetThreads(4);
  QSignalSpy closed(&f, &Form1::Closed);
  int recordsAtExit = -1;
  w.services.OnYield = [&] {
    // Exit as soon as the first records of the file are in.
    if (recordsAtExit < 0 && w.state.Store.Count() > 0) {
      recordsAtExit = w.state.Store.Count();
      f.MenuFileExit->trigger();
    }
  };
  f.OpenLogFiles({big, next});
  QCOMPARE(closed.count(), 1);
  QVERIFY(recordsAtExit > 0);
  QVERIFY(w.state.Store.Count() < kBigLogRecords);
  QCOMPARE(w.state.CurrentInputPath, big);  // the next file was not started
  QVERIFY(!f.Decoding());
}

void Form1OpenTest::closingTheWindowDuringDecodingStopsAtOnce() {
  QTemporaryDir dir;
  const std::string a = WriteLog(dir, "a.kss", 2, kMarkA);
  const std::string b = WriteLog(dir, "b.kss", 2, kMarkB);
  Window w;
  w.Show();
  Form1& f = *w.form;
  QSignalSpy closed(&f, &Form1::Closed);
  w.services.OnYield = [&] {
    if (w.services.YieldCount == 1) f.close();
  };
  f.OpenLogFiles({a, b});
  QCOMPARE(closed.count(), 1);
  QCOMPARE(w.state.Store.Count(), 0);  // stopped before the first file
  QCOMPARE(w.services.YieldCount, 1);
}

void Form1OpenTest::rawLogPaneShowsTheLoad() {
  QTemporaryDir dir;
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({WriteLog(dir, "a.kss", 2, kMarkA)});
  const QString text = f.RawLogPane()->toPlainText();
  QCOMPARE(text.count(QStringLiteral("2014-09-08 10:21:33.120 UTC: 02 E1 00 00")), 2);
  f.OpenLogFiles({WriteLog(dir, "b.kss", 1, kMarkB)});
  QCOMPARE(f.RawLogPane()->toPlainText().count(QStringLiteral("UTC: 05 C3 00 00")), 1);
  QCOMPARE(f.RawLogPane()->toPlainText().count(QStringLiteral("UTC: 02 E1")), 0);
}

void Form1OpenTest::logsNamedAtStartOpenAsIfChosen() {
  QTemporaryDir dir;
  const std::string b = WriteLog(dir, "B.kss", 2, kMarkB);
  const std::string a = WriteLog(dir, "a.kss", 3, kMarkA);
  Window w;
  w.Show();
  Form1& f = *w.form;
  f.OpenLogFiles({b, a});
  QCOMPARE(w.services.OpenDialogCalls, 0);
  QCOMPARE(f.List3, (std::vector<std::string>{a, b}));
  QCOMPARE(w.state.Store.Count(), 5);
  QCOMPARE(w.state.CurrentInputPath, b);
  QCOMPARE(f.Text1[0]->text(), QStringLiteral("99.96"));
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 5"));
  // A cancelled dialog afterwards loads them again.
  f.MenuFileOpen_Click();
  QCOMPARE(w.state.Store.Count(), 5);
}

void Form1OpenTest::droppedLogsOpenAsIfChosen() {
  QTemporaryDir dir;
  const std::string b = WriteLog(dir, "b.kss", 2, kMarkB);
  const std::string a = WriteLog(dir, "a.kss", 3, kMarkA);
  Window w;
  w.Show();
  Form1& f = *w.form;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(b)),
                QUrl::fromLocalFile(QString::fromStdString(a))});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&f, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&f, &drop);
  QVERIFY(drop.isAccepted());
  QVERIFY(QTest::qWaitFor([&] { return w.state.Store.Count() == 5; }));
  QCOMPARE(f.List3, (std::vector<std::string>{a, b}));
  QCOMPARE(w.state.CurrentInputPath, b);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / 5"));

  // Something that is not a local file is refused.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/a.kss"))});
  QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  refused.setAccepted(false);
  QCoreApplication::sendEvent(&f, &refused);
  QVERIFY(!refused.isAccepted());
}

// The refresh after a file redraws the chart over all records so far; with
// many small files it runs at most once per interval (and after the last
// file), so a load of many files costs about what one file of the same
// records costs.
void Form1OpenTest::manyFilesAreRefreshedAtMostEveryInterval() {
  QTemporaryDir dir;
  constexpr int kFiles = 300;
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    files.push_back(
        WriteLog(dir, QStringLiteral("f%1.kss").arg(i, 4, 10, QLatin1Char('0')), 2, kMarkA));
  }
  Window w;
  Form1& f = *w.form;
  QStringList navigators;  // what the navigator showed at each yield
  int yields = 0;
  w.services.OnYield = [&] {
    ++yields;
    if (navigators.isEmpty() || navigators.back() != f.Text2->text()) navigators << f.Text2->text();
  };
  QElapsedTimer clock;
  clock.start();
  f.OpenLogFiles(files);
  const qint64 elapsed = clock.elapsed();
  QCOMPARE(w.state.Store.Count(), 2 * kFiles);
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / %1").arg(2 * kFiles));
  QCOMPARE(f.MSChart1->RowCount(), 2 * kFiles);
  // One refresh per 100 ms of the load at most, and the one after the last file.
  QVERIFY2(navigators.size() <= elapsed / 100 + 2,
           qPrintable(QStringLiteral("%1 refreshes in %2 ms").arg(navigators.size()).arg(elapsed)));
  // Yields, which cost more than a small file, come at most every 10 ms, not
  // once per file.
  QVERIFY2(yields <= elapsed / 10 + 2,
           qPrintable(QStringLiteral("%1 yields in %2 ms").arg(yields).arg(elapsed)));
}

// While one long file is decoded the navigator and the chart follow the
// records decoded so far, and the status line says how far it is.
void Form1OpenTest::longFileShowsRecordsAndHowFarItIsWhileDecoded() {
  QTemporaryDir dir;
  const std::string big = WriteLog(dir, "big.kss", kBigLogRecords, kMarkB);
  Window w;
  Form1& f = *w.form;
  f.SetRefreshInterval(0);
  f.SetProgressDelay(0);
  struct During {
    int navigatorCount;
    int chartRows;
    QString status;
  };
  std::vector<During> seen;
  w.services.OnYield = [&] {
    const QString nav = f.Text2->text();
    seen.push_back(
        During{nav.mid(nav.indexOf('/') + 2).toInt(), f.MSChart1->RowCount(), f.Text4->text()});
  };
  f.OpenLogFiles({big});
  QCOMPARE(w.state.Store.Count(), kBigLogRecords);
  bool partial = false;
  bool share = false;
  const QRegularExpression progress(QRegularExpression::escape(QString::fromStdString(big)) +
                                    " \\((\\d+) %\\)$");
  for (const During& d : seen) {
    if (d.navigatorCount > 0 && d.navigatorCount < kBigLogRecords &&
        d.chartRows == d.navigatorCount) {
      partial = true;
    }
    if (progress.match(d.status).hasMatch()) share = true;
  }
  QVERIFY2(partial, "the navigator and the chart showed no records before the end of the file");
  QVERIFY(share);
  QCOMPARE(f.Text4->text(), QString::fromStdString(big));  // the path once done
  QCOMPARE(f.Text2->text(), QStringLiteral("#1 / %1").arg(kBigLogRecords));
}

QTEST_MAIN(Form1OpenTest)
#include "form1_open_test.moc"
