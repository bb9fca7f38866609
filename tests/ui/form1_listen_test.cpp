// Listening in the main window, against the KISS test server on 127.0.0.1:
// the menu item and the dialog's proposals, records appearing with the
// navigator following the newest, the status line texts while connected and
// while retrying, everything else working meanwhile, Stop, Open and Exit
// ending it, a recording that fails, and the round trip: what was shown
// live is what opening the recording gives, CSV and raw log byte for byte.

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <random>

#include "decoding/field_catalogue.h"
#include "export/csv_table.h"
#include "support/fake_platform_services.h"
#include "support/kiss_log_writer.h"
#include "support/kiss_test_server.h"
#include "support/test_window.h"
#include "ui/form1.h"
#include "ui/tnc_listener.h"

using orvilex::ListenChoice;
using orvilex::testing::ByteString;
using orvilex::testing::ConnectionScript;
using orvilex::testing::KissLogWriter;
using orvilex::testing::KissTestServer;
using Window = orvilex::testing::TestWindow;

namespace {

constexpr int kBoundMs = 30000;   // QTRY_ bounds: generous for a loaded machine
constexpr int kMarkerField = 47;  // shows its raw count: tells the frames apart

// One telemetry frame as bytes, built by the log writer but not written to a file, so the server
// sends the same framing that a log holds.
ByteString Telemetry(std::uint16_t marker) {
  std::vector<std::uint16_t> counts(80, 0);
  counts[kMarkerField] = marker;
  counts[17] = static_cast<std::uint16_t>(100 * marker);  // the charted field
  return KissLogWriter().Telemetry(counts).Bytes();
}

// A time stamp in the form it has in a log, to be sent ahead of the frames.
ByteString Stamp(const std::string& text) { return KissLogWriter().TimeStampText(text).Bytes(); }

// Joins frames into one stretch of bytes to send. The left side is taken by value, so in a chain
// the partial result is moved along and extended.
ByteString operator+(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The address as the status texts show it. The port is asked from the server, so no test relies on
// a fixed one.
QString Prefix(const KissTestServer& server) {
  return QStringLiteral("127.0.0.1:%1").arg(server.Port());
}

// Every text the status line showed.
struct StatusHistory {
  // The line is recorded on every change because a status text may be replaced before a test gets
  // to look at it. The lambda keeps a pointer to this object, so it must not be copied or moved.
  explicit StatusHistory(QLineEdit* line) {
    QObject::connect(line, &QLineEdit::textChanged,
                     [this](const QString& text) { texts.push_back(text); });
  }
  // Matches a whole text, so "retrying in 1 s" is not found inside a longer message.
  bool Saw(const QString& text) const { return texts.contains(text); }
  QStringList texts;
};

// The whole store as text, for comparing two states with each other. The comma differs from the
// semicolon of the window's own CSV command, which does not matter as long as both sides use this
// function.
std::string CsvOf(const orvilex::ProgramState& state) {
  return orvilex::CsvTableText(orvilex::CatalogueCaptions(), state.Store, ',');
}

}  // namespace

// The tests drive the real window through its menu, with the dialog answered by the fake services
// and the frames coming from a scripted server. The QTRY_ checks keep processing events while they
// wait, so the window can update in the meantime.
class Form1ListenTest : public QObject {
  Q_OBJECT

 private:
  // Starts listening to server with the recording in dir.
  static void Listen(Window& w, int port, const std::string& recording,
                     const std::string& host = "127.0.0.1") {
    // The answer has to be queued before the menu item is triggered. The window must not be
    // listening already, because the same item then means "Stop listening".
    w.services.ListenAnswers.push_back(ListenChoice{host, port, recording});
    w.form->MenuFileListen->trigger();
  }

 private slots:
  void menuItemAndProposals() {
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("conf.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The mixed case of the host name shows that it is proposed exactly as written.
    ini.write("KISS_HOST = Station.Local\nKISS_PORT = 8100\n");
    ini.close();
    const std::string log = dir.filePath(QStringLiteral("pass.kss")).toStdString();
    QVERIFY(KissLogWriter().Telemetry({1}).WriteTo(log));

    Window w(dir.path().toStdString() + "/");
    QCOMPARE(w.form->MenuFileListen->text(), QStringLiteral("Listen to TNC…"));
    QCOMPARE(w.form->MnuFile->actions().indexOf(w.form->MenuFileListen), 1);
    w.form->OpenLogFiles({log});
    w.form->MenuFileListen->trigger();  // cancelled: nothing changes
    // No answer was queued, so the fake dialog reports a cancel, yet it has noted what was
    // proposed to it.
    QCOMPARE(w.services.ListenProposals.size(), size_t{1});
    const ListenChoice& proposed = w.services.ListenProposals[0];
    QCOMPARE(proposed.Host, std::string("Station.Local"));
    QCOMPARE(proposed.Port, 8100);
    // In the directory of the last log, named after the time in UTC.
    const QRegularExpression name(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(dir.path()) +
                                            QStringLiteral("/davezo_20[0-9]{6}_[0-9]{6}\\.kss")));
    // The directory is escaped because a dot in it would match any character, and the anchored
    // pattern allows nothing before or after. A name such as davezo_20140908_102133.kss fits.
    QVERIFY2(name.match(QString::fromStdString(proposed.RecordingPath)).hasMatch(),
             proposed.RecordingPath.c_str());
    QVERIFY(!w.form->Listening());
    QCOMPARE(w.state.Store.Count(), 1);  // the open load stays

    // Without conf.ini and before any load: the defaults and the home directory.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    Window fresh;
    fresh.form->MenuFileListen->trigger();
    // The variable is put back before the checks, since a failing QCOMPARE leaves the function at
    // once and would pass the changed home directory on to later tests.
    qputenv("HOME", oldHome);
    QCOMPARE(fresh.services.ListenProposals.size(), size_t{1});
    QCOMPARE(fresh.services.ListenProposals[0].Host, std::string("127.0.0.1"));
    QCOMPARE(fresh.services.ListenProposals[0].Port, 8001);
    QVERIFY(QRegularExpression(QRegularExpression::anchoredPattern(
                                   QRegularExpression::escape(home.path()) +
                                   QStringLiteral("/davezo_20[0-9]{6}_[0-9]{6}\\.kss")))
                .match(QString::fromStdString(fresh.services.ListenProposals[0].RecordingPath))
                .hasMatch());
  }

  void recordsAppearTheNavigatorFollowsAndTheRecordingReopensTheSame() {
    QTemporaryDir dir;
    const std::string recording = dir.filePath(QStringLiteral("live.kss")).toStdString();
    KissTestServer server;
    const ByteString first =
        Stamp("2014-09-08 10:21:33.120 UTC;1;2;3") + Telemetry(1) + Telemetry(2) + Telemetry(3);
    // The first three records arrive in pieces, so frames have to be put together across reads.
    // The two waits let the test decide when records 4 and 5, and then 6, arrive, so it can move
    // the navigator in between.
    server.Serve({ConnectionScript()
                      .SendInPieces(first, {1, 2, 100, 187, 300, 301, 500})
                      .WaitForRelease()
                      .Send(Telemetry(4) + Telemetry(5))
                      .WaitForRelease()
                      .Send(Telemetry(6))
                      .HoldOpen()});
    Window w;
    w.Show();
    Listen(w, server.Port(), recording);
    QVERIFY(w.form->Listening());
    QCOMPARE(w.form->MenuFileListen->text(), QStringLiteral("Stop listening"));
    // The recording becomes the current input at once, which is why the exports and the screenshot
    // below are named after it.
    QCOMPARE(w.state.CurrentInputPath, recording);

    // The newest record is shown as the records come.
    QTRY_COMPARE_WITH_TIMEOUT(w.form->Text2->text(), QStringLiteral("#3 / 3"), kBoundMs);
    QCOMPARE(w.form->Text1[kMarkerField]->text(), QStringLiteral("3.00"));
    QTRY_COMPARE_WITH_TIMEOUT(w.form->Text4->text(),
                              QStringLiteral("listening to %1, 3 records").arg(Prefix(server)),
                              kBoundMs);

    // Looking at an older record: the navigator stays put.
    w.form->HScroll1->setValue(1);
    server.Release();
    // The total grows to 5 while the shown record stays 1: the navigator follows new records just
    // when it already stands at the newest.
    QTRY_COMPARE_WITH_TIMEOUT(w.form->Text2->text(), QStringLiteral("#1 / 5"), kBoundMs);
    QCOMPARE(w.form->Text1[kMarkerField]->text(), QStringLiteral("1.00"));

    // Everything else works meanwhile: field selection, exports, screenshots.
    w.form->Option1_Click(3);
    // Frame1 carries the caption of the selected field, so its title shows that the selection took
    // effect while listening.
    QVERIFY(w.form->Frame1->title().startsWith(w.form->Option1[3]->text()));
    w.form->WriteCSVFile_Click();
    QVERIFY(w.form->Text4->text().endsWith(QStringLiteral("live.csv has been written")));
    // The screenshot, named after the recording.
    w.state.ImageDirectory = dir.path().toStdString() + "/";
    w.form->Command1_Click();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("davezo_live.bmp"))));
    QCOMPARE(w.services.Starts.size(), size_t{1});

    // Back at the newest: following again.
    w.form->HScroll1->setValue(5);
    server.Release();
    // Record 5 was the newest when the navigator was set to it, so the sixth takes the display
    // along.
    QTRY_COMPARE_WITH_TIMEOUT(w.form->Text2->text(), QStringLiteral("#6 / 6"), kBoundMs);
    QCOMPARE(w.form->Text1[kMarkerField]->text(), QStringLiteral("6.00"));

    // Both texts are taken before the recording is opened, because opening replaces the store and
    // the raw log they come from.
    const std::string liveCsv = CsvOf(w.state);
    const std::string liveRaw = w.state.RawLog.Text();
    w.form->MenuFileListen->trigger();  // "Stop listening"
    QVERIFY(!w.form->Listening());
    QCOMPARE(w.form->MenuFileListen->text(), QStringLiteral("Listen to TNC…"));
    QCOMPARE(w.state.Store.Count(), 6);

    w.form->OpenLogFiles({recording});
    QCOMPARE(w.state.Store.Count(), 6);
    // The reopened recording must give the same records and the same raw log as the live run, so
    // nothing may be shown without being recorded, or the other way round.
    QCOMPARE(CsvOf(w.state), liveCsv);
    QCOMPARE(w.state.RawLog.Text(), liveRaw);
  }

  void retriesAreShownAndACutFrameIsDropped() {
    QTemporaryDir dir;
    const std::string recording = dir.filePath(QStringLiteral("live.kss")).toStdString();
    KissTestServer server;  // refuses until it serves
    Window w;
    StatusHistory history(w.form->Text4);
    // The waits shrink while the texts still speak of seconds: "retrying in 2 s" takes 100 ms
    // here.
    w.form->Listener()->SetTimes({10000, 50, 60});  // retry waits in 50 ms units
    Listen(w, server.Port(), recording);
    const QString refused2 =
        QStringLiteral("%1: connection refused, retrying in 2 s").arg(Prefix(server));
    // The second message is waited for first. Once it has been seen, the first must already be in
    // the history and needs no wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(history.Saw(refused2), kBoundMs);
    QVERIFY(
        history.Saw(QStringLiteral("%1: connection refused, retrying in 1 s").arg(Prefix(server))));

    const ByteString cut = Telemetry(9);
    // The frame with marker 9 is split over two connections: 90 bytes before the close, the rest
    // after the reconnect. The two parts must not be joined, so the records are those with markers
    // 1 and 2.
    server.Serve({
        ConnectionScript().Send(Telemetry(1) + ByteString(cut.begin(), cut.begin() + 90)).Close(),
        ConnectionScript().Send(ByteString(cut.begin() + 90, cut.end()) + Telemetry(2)).HoldOpen(),
    });
    QTRY_COMPARE_WITH_TIMEOUT(w.state.Store.Count(), 2, kBoundMs);
    // The wait is back at 1 s although the refusals before had reached 2 s, because this
    // connection had delivered data.
    QVERIFY(history.Saw(QStringLiteral("%1: connection closed by the server, retrying in 1 s")
                            .arg(Prefix(server))));
    QTRY_COMPARE_WITH_TIMEOUT(w.form->Text4->text(),
                              QStringLiteral("listening to %1, 2 records").arg(Prefix(server)),
                              kBoundMs);
    // If the halves had been joined, marker 9 would have been the second record and the count
    // would have gone on to 3.
    QCOMPARE(w.form->Text1[kMarkerField]->text(), QStringLiteral("2.00"));
  }

  void serverThatHangsUpAtOnceIsAskedLessOften() {
    QTemporaryDir dir;
    KissTestServer server;
    // Two connections close without sending a byte, and the third delivers a record.
    server.Serve({ConnectionScript().Close(), ConnectionScript().Close(),
                  ConnectionScript().Send(Telemetry(3)).HoldOpen()});
    Window w;
    StatusHistory history(w.form->Text4);
    w.form->Listener()->SetTimes({10000, 50, 60});  // retry waits in 50 ms units
    Listen(w, server.Port(), dir.filePath(QStringLiteral("live.kss")).toStdString());
    QTRY_COMPARE_WITH_TIMEOUT(w.state.Store.Count(), 1, kBoundMs);
    // The first arg call fills in the address and the second the number of seconds.
    const QString closed = QStringLiteral("%1: connection closed by the server, retrying in %2 s");
    QVERIFY(history.Saw(closed.arg(Prefix(server)).arg(1)));
    // A connection that brought nothing does not set the wait back, so the second close gives 2 s
    // and not 1 s again.
    QVERIFY(history.Saw(closed.arg(Prefix(server)).arg(2)));
  }

  void hostThatDoesNotResolveIsReported() {
    QTemporaryDir dir;
    Window w;
    // Rejected by the resolver itself: no name server is asked.
    const std::string host = std::string(64, 'q') + ".invalid";
    // The first label of the host has 64 characters, one more than DNS allows.
    Listen(w, 8001, dir.filePath(QStringLiteral("live.kss")).toStdString(), host);
    QTRY_COMPARE_WITH_TIMEOUT(
        w.form->Text4->text(),
        QString::fromStdString(host + ":8001: host not found, retrying in 1 s"), kBoundMs);
    // A host that is not found counts as a failure to be retried, so listening goes on until the
    // user stops it, here during the wait.
    QVERIFY(w.form->Listening());
    w.form->MenuFileListen->trigger();
    QVERIFY(!w.form->Listening());
  }

  void garbageResetAndSilenceKeepTheWindowWorking() {
    QTemporaryDir dir;
    const std::string recording = dir.filePath(QStringLiteral("live.kss")).toStdString();
    // The fixed seed gives the same garbage in every run.
    std::mt19937 random(3);
    // 10 << 20 bytes are 10 MiB.
    ByteString garbage(10 << 20);
    for (auto& b : garbage) b = static_cast<std::uint8_t>(random() % 0xC0);  // no FEND
    const ByteString half = Telemetry(8);
    KissTestServer server;
    // The garbage stands before the first frame and must not yield a record or hide the one behind
    // it. The reset comes after the release, when that record has been counted.
    server.Serve({
        ConnectionScript().Send(garbage + Telemetry(1)).WaitForRelease().Reset(),
        // Then silence in mid-frame.
        ConnectionScript()
            .Send(Telemetry(2) + ByteString(half.begin(), half.begin() + 80))
            .HoldOpen(),
    });
    Window w;
    w.Show();
    w.form->Listener()->SetTimes({10000, 50, 60});
    Listen(w, server.Port(), recording);
    QTRY_COMPARE_WITH_TIMEOUT(w.state.Store.Count(), 1, kBoundMs);
    server.Release();
    QTRY_COMPARE_WITH_TIMEOUT(w.state.Store.Count(), 2, kBoundMs);
    // The 80 bytes of an unfinished frame are not counted, so the text stays at 2 records.
    QTRY_COMPARE_WITH_TIMEOUT(w.form->Text4->text(),
                              QStringLiteral("listening to %1, 2 records").arg(Prefix(server)),
                              kBoundMs);
    // While the server is silent the window answers.
    w.form->HScroll1->setValue(1);
    QCOMPARE(w.form->Text2->text(), QStringLiteral("#1 / 2"));
    QVERIFY(w.form->Listening());

    // The open command stops listening first and closes the recording.
    w.services.QueueChosen({recording});
    w.form->MenuFileOpen_Click();
    QVERIFY(!w.form->Listening());
    // The recording gives the same two records again: neither the garbage nor the half frame turns
    // into one on reading.
    QCOMPARE(w.state.Store.Count(), 2);
    // Opening a load shows its first record, unlike listening, which shows the newest.
    QCOMPARE(w.form->Text1[kMarkerField]->text(), QStringLiteral("1.00"));
  }

  void exitStopsListening() {
    QTemporaryDir dir;
    const std::string recording = dir.filePath(QStringLiteral("live.kss")).toStdString();
    KissTestServer server;
    server.Serve({ConnectionScript().Send(Telemetry(1)).HoldOpen()});
    Window w;
    w.Show();
    Listen(w, server.Port(), recording);
    QTRY_COMPARE_WITH_TIMEOUT(w.state.Store.Count(), 1, kBoundMs);
    w.form->MenuFileExit_Click();
    QVERIFY(!w.form->Listening());
    // The server sees the connection go.
    QVERIFY(server.WaitForFinished(1, kBoundMs));
    // A separate state decodes the recording from disk, so the check does not depend on what the
    // closed window still holds.
    orvilex::ProgramState reopened;
    reopened.Decoder.DecodeKissLog(recording);
    QCOMPARE(reopened.Store.Count(), 1);
  }

  void recordingThatCannotBeWrittenStopsListening() {
    KissTestServer server;
    server.Serve({ConnectionScript().Send(Telemetry(1) + Telemetry(2)).HoldOpen()});
    Window w;
    // On Linux this device can be opened but refuses every write for lack of space, so the failure
    // comes with the first data and not at the start.
    Listen(w, server.Port(), "/dev/full");
    QTRY_COMPARE_WITH_TIMEOUT(w.form->Text4->text(),
                              QStringLiteral("/dev/full could not be written"), kBoundMs);
    QVERIFY(!w.form->Listening());
    QCOMPARE(w.form->MenuFileListen->text(), QStringLiteral("Listen to TNC…"));
    QCOMPARE(w.state.Store.Count(), 0);  // nothing shown that is not recorded

    // A recording that cannot be opened leaves the load as it was.
    QTemporaryDir dir;
    const std::string log = dir.filePath(QStringLiteral("pass.kss")).toStdString();
    QVERIFY(KissLogWriter().Telemetry({1}).WriteTo(log));
    w.form->OpenLogFiles({log});
    // The directory does not exist, so here the recording already fails to open, before the
    // current load is given up.
    Listen(w, server.Port(), "/nonexistent-orvilex-dir/live.kss");
    QVERIFY(!w.form->Listening());
    QCOMPARE(w.state.Store.Count(), 1);
    // The path still names the opened log, so later exports would go beside it and not to the
    // failed recording.
    QCOMPARE(w.state.CurrentInputPath, log);
    QCOMPARE(w.form->Text4->text(),
             QStringLiteral("/nonexistent-orvilex-dir/live.kss could not be written"));
  }
};

QTEST_MAIN(Form1ListenTest)
#include "form1_listen_test.moc"
