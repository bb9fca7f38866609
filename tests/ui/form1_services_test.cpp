// The platform seam of the main window: when a selection is too long for the
// open dialog's buffer, and the parts of the Qt implementation that can run
// without a user.

#include <QCursor>
#include <QGuiApplication>
#include <QtTest>
#include <string>
#include <vector>

#include "ui/platform_services.h"
#include "ui/qt_platform_services.h"

using orvilex::SelectionTooLong;

// Runs SelectionTooLong over a table of path lists and drives a real QtPlatformServices for the
// program directory and the wait cursor. QtTest pairs two of the slots by name:
// selectionTooLong_data fills the table, then selectionTooLong runs once per row and hands the
// paths over as UTF-8. The cursor test watches Qt's application-wide override cursor, so it has to
// end with none set.
class Form1ServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void selectionTooLong_data();
  void selectionTooLong();
  void programDirectoryEndsWithSeparator();
  void waitCursorIsBalanced();
};

void Form1ServicesTest::selectionTooLong_data() {
  QTest::addColumn<QStringList>("paths");
  QTest::addColumn<bool>("tooLong");
  const QString a1020(1020, QLatin1Char('a'));
  const QString b1020(1020, QLatin1Char('b'));
  QTest::newRow("nothing") << QStringList() << false;
  QTest::newRow("one path of 2048") << QStringList{QLatin1Char('/') + QString(2047, 'x')} << false;
  QTest::newRow("one path of 2049") << QStringList{QLatin1Char('/') + QString(2048, 'x')} << true;
  // "/logs" NUL name NUL name NUL: 6 + 1021 + 1021 = 2048.
  QTest::newRow("two names, 2048 in all")
      << QStringList{"/logs/" + a1020, "/logs/" + b1020} << false;
  // One more character in the first name, 6 + 1022 + 1021, goes over the limit of 2048.
  QTest::newRow("two names, 2049 in all")
      << QStringList{"/logs/" + a1020 + "a", "/logs/" + b1020} << true;
  // 1501 characters fit although they take 1 + 1500 * 2 = 3001 bytes in UTF-8; a byte count would
  // fail this row.
  QTest::newRow("characters, not bytes")
      << QStringList{QLatin1Char('/') + QString(1500, QChar(0xE4))} << false;
  QStringList many;
  for (int i = 0; i < 300; ++i)
    many << QStringLiteral("/home/op/logs/davezo_%1.kss").arg(i, 4, 10, QLatin1Char('0'));
  // The directory and its NUL take 14, the names 300 * 16, which makes 4814.
  QTest::newRow("300 logs of one directory") << many << true;
  QTest::newRow("files in the root") << QStringList{"/a.kss", "/b.kss"} << false;
}

void Form1ServicesTest::selectionTooLong() {
  QFETCH(QStringList, paths);
  QFETCH(bool, tooLong);
  std::vector<std::string> bytes;
  for (const QString& p : paths) bytes.push_back(p.toUtf8().toStdString());
  QCOMPARE(SelectionTooLong(bytes), tooLong);
}

void Form1ServicesTest::programDirectoryEndsWithSeparator() {
  orvilex::QtPlatformServices services;
  const std::string dir = services.ProgramDirectory();
  QVERIFY(!dir.empty());
  QCOMPARE(dir.back(), '/');
  QCOMPARE(QString::fromStdString(dir), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

void Form1ServicesTest::waitCursorIsBalanced() {
  {
    orvilex::QtPlatformServices services;
    services.SetWaitCursor(true);
    services.SetWaitCursor(true);  // once is enough
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt stacks override cursors: had the second call above pushed another one, it would still be
    // there after this single reset.
    services.SetWaitCursor(false);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    services.SetWaitCursor(false);
    // Still set when the block ends, so only the destructor can take it back.
    services.SetWaitCursor(true);
  }  // gone with its owner
  QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(Form1ServicesTest)
#include "form1_services_test.moc"
