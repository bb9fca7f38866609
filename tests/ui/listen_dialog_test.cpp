// The "Listen to TNC…" dialog: its fields start from the proposal, Browse
// asks for the recording through the platform services, and OK is only
// offered for a usable host, port and file.

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "support/fake_platform_services.h"
#include "ui/listen_dialog.h"

using orvilex::FakePlatformServices;
using orvilex::ListenChoice;
using orvilex::ListenDialog;

// Checks the dialog through its public widgets, with fake platform services answering the file
// dialog instead of a user. One test follows a recording path from the proposal through Browse to
// Choice(). The table-driven test types each row's host, port and file into a fresh dialog and
// expects the OK button and Acceptable() to give the same verdict.
class ListenDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void startsFromTheProposalAndBrowses() {
    FakePlatformServices services;
    ListenDialog dialog(ListenChoice{"station", 8100, "/data/davezo_20261222_080000.kss"},
                        services);
    QCOMPARE(dialog.HostBox->text(), QStringLiteral("station"));
    QCOMPARE(dialog.PortBox->text(), QStringLiteral("8100"));
    QCOMPARE(dialog.RecordingBox->text(), QStringLiteral("/data/davezo_20261222_080000.kss"));

    services.SaveAnswer = QStringLiteral("/data/pass 2.kss");
    dialog.BrowseButton->click();
    QCOMPARE(services.SaveDialogs.size(), size_t{1});
    // The first Browse is offered the path that the field held at that moment, not an empty name.
    QCOMPARE(services.SaveDialogs[0].Proposed, QStringLiteral("/data/davezo_20261222_080000.kss"));
    QCOMPARE(dialog.RecordingBox->text(), QStringLiteral("/data/pass 2.kss"));
    services.SaveAnswer.clear();  // cancelled: the field keeps its text
    dialog.BrowseButton->click();
    QCOMPARE(dialog.RecordingBox->text(), QStringLiteral("/data/pass 2.kss"));

    // Choice() must reflect the fields as they are now: host and port untouched since the
    // proposal, the path as Browse left it.
    const ListenChoice choice = dialog.Choice();
    QCOMPARE(choice.Host, std::string("station"));
    QCOMPARE(choice.Port, 8100);
    QCOMPARE(choice.RecordingPath, std::string("/data/pass 2.kss"));
  }

  void okOnlyForAUsableChoice_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ok");
    QTest::newRow("usable") << "127.0.0.1"
                            << "8001"
                            << "/tmp/a.kss" << true;
    // Blanks around a host or port are tolerated, while the blank inside "my host" below makes the
    // choice unusable.
    QTest::newRow("blanks around") << " host "
                                   << " 1 "
                                   << "/tmp/a.kss" << true;
    QTest::newRow("no host") << ""
                             << "8001"
                             << "/tmp/a.kss" << false;
    QTest::newRow("blank in host") << "my host"
                                   << "8001"
                                   << "/tmp/a.kss" << false;
    QTest::newRow("port 0") << "h"
                            << "0"
                            << "/tmp/a.kss" << false;
    // Ports are 16-bit, so 65535 is the largest one and 65536 is the first value beyond the range.
    // Port 0 above is the first one below it.
    QTest::newRow("port too big") << "h"
                                  << "65536"
                                  << "/tmp/a.kss" << false;
    QTest::newRow("port not a number") << "h"
                                       << "80a"
                                       << "/tmp/a.kss" << false;
    QTest::newRow("no file") << "h"
                             << "8001"
                             << "" << false;
  }
  void okOnlyForAUsableChoice() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, file);
    QFETCH(bool, ok);
    FakePlatformServices services;
    // The proposal is itself meant to be usable, so a rejected row has to come from the text set
    // below, which must update the OK button as it changes.
    ListenDialog dialog(ListenChoice{"x", 1, "/x.kss"}, services);
    dialog.HostBox->setText(host);
    dialog.PortBox->setText(port);
    dialog.RecordingBox->setText(file);
    QCOMPARE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled(), ok);
    QCOMPARE(dialog.Acceptable(), ok);
  }
};

QTEST_MAIN(ListenDialogTest)
#include "listen_dialog_test.moc"
