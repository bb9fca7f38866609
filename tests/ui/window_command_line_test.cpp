// The window's command line: files kept as the bytes given and made
// absolute, help and version, and the options it does not know.

#include <QCoreApplication>
#include <QTest>
#include <string>
#include <vector>

#include "ui/window_command_line.h"
#include "version.h"

using orvilex::ParseWindowCommandLine;
using orvilex::WindowCommandLine;

// QTest carries column values in a QVariant, so addColumn and QFETCH need this type known to the
// meta-type system.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Cuts at each '|' so a row can list its arguments in one literal. Empty parts are kept: "a||b"
// gives "a", "" and "b".
std::vector<std::string> Split(const char* text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* c = text; *c; ++c) {
    if (*c == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += *c;
    }
  }
  // The last part has no '|' after it and is added here. Empty text gives an empty list, not one
  // empty string, which the "none" row relies on.
  if (*text) parts.push_back(part);
  return parts;
}

}  // namespace

// QTest runs each slot as a test and first calls the one with the same name plus _data to fill its
// rows, so the two must be renamed together.
class WindowCommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void filesAreAbsoluteBytes_data();
  void filesAreAbsoluteBytes();
  void helpAndVersionArePrinted_data();
  void helpAndVersionArePrinted();
  void unknownOptionsFail();
};

void WindowCommandLineTest::filesAreAbsoluteBytes_data() {
  QTest::addColumn<std::vector<std::string>>("arguments");
  QTest::addColumn<std::string>("directory");
  QTest::addColumn<std::vector<std::string>>("files");
  const std::string home = "/home/op";
  QTest::newRow("none") << Split("") << home << Split("");
  QTest::newRow("relative, in order given")
      << Split("b.kss|logs/a.kss") << home << Split("/home/op/b.kss|/home/op/logs/a.kss");
  QTest::newRow("absolute") << Split("/data/p.kss") << home << Split("/data/p.kss");
  // "x/.." cancels out and leaves y.kss under the home directory; the doubled slash and "/./" in
  // the absolute path collapse.
  QTest::newRow("dots cleaned") << Split("./x/../y.kss|/a//b/./c.kss") << home
                                << Split("/home/op/y.kss|/a/b/c.kss");
  // Names that are not UTF-8 open the file they name, in the argument and in
  // the current directory.
  QTest::newRow("Latin-1 name") << std::vector<std::string>{"M\xFC" "ller.kss"} << home
                                << std::vector<std::string>{"/home/op/M\xFC" "ller.kss"};
  // The directory's bytes must survive as well as the name's. Decoding them as UTF-8 into a
  // QString would put replacement characters in their place, and the comparison would fail.
  QTest::newRow("invalid UTF-8 everywhere")
      << std::vector<std::string>{"\xFF\xFE.kss", "/t\xC3/\x80.kss"} << std::string("/d\xE9j\xE0")
      << std::vector<std::string>{"/d\xE9j\xE0/\xFF\xFE.kss", "/t\xC3/\x80.kss"};
  // The "--" itself yields no file, and the "--help" after it must not switch the action from Run
  // to Print.
  QTest::newRow("after --, dashes are names")
      << Split("--|-v.kss|--help") << home << Split("/home/op/-v.kss|/home/op/--help");
  QTest::newRow("a lone dash is a name") << Split("-") << home << Split("/home/op/-");
}

void WindowCommandLineTest::filesAreAbsoluteBytes() {
  QFETCH(std::vector<std::string>, arguments);
  QFETCH(std::string, directory);
  QFETCH(std::vector<std::string>, files);
  const WindowCommandLine line = ParseWindowCommandLine(arguments, directory);
  QCOMPARE(line.What, WindowCommandLine::Action::Run);
  QCOMPARE(line.Files, files);
}

void WindowCommandLineTest::helpAndVersionArePrinted_data() {
  QTest::addColumn<std::vector<std::string>>("arguments");
  QTest::addColumn<QString>("expected");
  const QString version = QStringLiteral("orvilex " ORVILEX_VERSION "\n");
  QTest::newRow("--version") << Split("--version") << version;
  QTest::newRow("-v") << Split("-v") << version;
  QTest::newRow("--help") << Split("--help") << QString();
  QTest::newRow("-h among files") << Split("a.kss|-h|b.kss") << QString();
  QTest::newRow("help wins over an unknown option") << Split("--bogus|--help") << QString();
}

void WindowCommandLineTest::helpAndVersionArePrinted() {
  QFETCH(std::vector<std::string>, arguments);
  QFETCH(QString, expected);
  const WindowCommandLine line = ParseWindowCommandLine(arguments, "/home/op");
  QCOMPARE(line.What, WindowCommandLine::Action::Print);
  QVERIFY(line.Files.empty());
  const QString text = QString::fromStdString(line.Text);
  // An empty expected value marks a help row. Only the first line and two words of that text are
  // checked, so the rest of the help can change freely.
  if (!expected.isEmpty()) {
    QCOMPARE(text, expected);
  } else {
    // The usage line names the program whatever path the test runs from.
    QVERIFY2(text.startsWith(QStringLiteral("Usage: orvilex [options] [FILE...]\n")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("--version")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("DAVEZO")), qPrintable(text));
  }
}

void WindowCommandLineTest::unknownOptionsFail() {
  // "--version=2" names a known option but gives it a value, which must fail too. The a.kss in
  // front shows that a failing line reports no files.
  for (const char* option : {"--bogus", "-x", "--version=2"}) {
    const WindowCommandLine line = ParseWindowCommandLine({"a.kss", option}, "/home/op");
    QCOMPARE(line.What, WindowCommandLine::Action::Fail);
    QVERIFY(line.Files.empty());
    // Reduces the option to its bare name, which the message must contain: "--version=2" becomes
    // "version=2" here and "version" below. Without '=', find returns npos and substr keeps the
    // whole name.
    const std::string name = std::string(option).substr(std::string(option).find_first_not_of('-'));
    QVERIFY2(line.Text.find(name.substr(0, name.find('='))) != std::string::npos,
             line.Text.c_str());
    QVERIFY2(line.Text.find("--help") != std::string::npos, line.Text.c_str());
  }
}

// Runs under a QCoreApplication, so no display is needed. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(WindowCommandLineTest)
#include "window_command_line_test.moc"
