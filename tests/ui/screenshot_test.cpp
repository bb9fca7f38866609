// The screenshot command: the image names, the BMP of the client area
// without "B" and "S", the converter's command line (a real process found on
// PATH), the converter missing, and a BMP that cannot be saved.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "support/fake_platform_services.h"
#include "ui/form1.h"
#include "ui/program_state.h"
#include "ui/qt_platform_services.h"
#include "ui/screenshot.h"
#include "ui/tab_control.h"

using namespace orvilex;

namespace {

// The real services, with message boxes recorded instead of shown.
class RecordingQtServices : public QtPlatformServices {
 public:
  // Filled by ShowMessage in call order. Only the message boxes are replaced: processes are still
  // started by the real base class, and no modal box can hold up a test.
  std::vector<FakePlatformServices::Message> Messages;
  void ShowMessage(QWidget*, const QString& text, const QString& title, MessageIcon icon) override {
    Messages.push_back({text, title, icon});
  }
};

// The main window with its state and services, and every status line text.
template <class Services>
struct Window {
  // The order of these members matters: form is built from references to state and services, so
  // both must be declared before it. They are then constructed first and destroyed last.
  ProgramState state;
  Services services;
  Form1 form{state, services};
  QStringList statuses;

  Window() {
    // textChanged fires only when the text differs from the one before, so setting the same status
    // twice in a row is recorded once. The lambda holds this, so a Window must stay where it was
    // constructed.
    QObject::connect(form.Text4, &QLineEdit::textChanged,
                     [this](const QString& t) { statuses << t; });
    form.show();
  }
  // Calls the command directly instead of clicking "S", which gives the test its result. Status
  // texts still go through Text4 and so end up in statuses.
  ScreenshotResult Take() {
    return TakeScreenshot(
        form.ClientArea, form.Check1, form.Command1,
        [this](const QString& t) { form.Text4->setText(t); }, services, state);
  }
};

// The child's rectangle in the coordinates of area, which are also the pixel coordinates of a grab
// of area. The area must be an ancestor of the child, as mapTo requires.
QRect RectIn(QWidget* child, QWidget* area) {
  return QRect(child->mapTo(area, QPoint(0, 0)), child->size());
}

// QRect's bottom() and right() are the last row and column inside the rectangle, hence the <= in
// both loops. The rectangle must lie inside both images.
bool SamePixels(const QImage& a, const QImage& b, const QRect& r) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

// A file that cannot be opened reads as empty, so the comparisons in the tests fail on it without
// a separate check.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program state keeps paths as bytes in the file system's encoding, while the tests build them
// as QString.
std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The arguments in front of the BMP's path, in the order expected. The path itself is the last
// argument and is appended by the test.
const QStringList kExpectedArgumentsBefore = {"-out", "png",     "-transpcolor", "240",    "240",
                                              "240",  "-colors", "256",          "-quiet", "-D"};

}  // namespace

// Tests the command at three levels: the naming functions alone, the capture with fake services
// that only record what would be started, and the converter as a real process, played by a shell
// script. In each window test the image directory must be set before the picture is taken, and it
// must end in a separator.
class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs init and cleanup around every test function and every data row. PATH belongs to the
  // whole process, so a test that changes it would otherwise pass its converter on to the next,
  // even after failing halfway.
  void init() { savedPath = qgetenv("PATH"); }
  void cleanup() { qputenv("PATH", savedPath); }

  void imagePath_data();
  void imagePath();
  void bmpIsTheClientAreaWithoutTheButtons();
  void converterGetsTheExactCommandLine();
  void converterMissingKeepsTheBmp();
  void failingConverterIsReported_data();
  void failingConverterIsReported();
  void bmpThatCannotBeSaved_data();
  void bmpThatCannotBeSaved();
  void aButtonHiddenBySettingsStaysHidden();
  void clickingSSelectsNothingInThePicture();

 private:
  QByteArray savedPath;
};

// The expected name is the directory, then "davezo_", then the log's file name without its last
// extension and without any "davezo_", then ".bmp". The PNG differs only in the extension. Paths
// are given as bytes, the form in which the program state holds them.
void ScreenshotTest::imagePath_data() {
  QTest::addColumn<QByteArray>("imageDirectory");
  QTest::addColumn<QByteArray>("log");
  QTest::addColumn<QByteArray>("image");
  QTest::addColumn<QByteArray>("png");
  QTest::newRow("no load yet") << QByteArray("/prog/") << QByteArray("")
                               << QByteArray("/prog/davezo_.bmp")
                               << QByteArray("/prog/davezo_.png");
  QTest::newRow("davezo_ log") << QByteArray("/prog/") << QByteArray("/logs/davezo_0908.kss")
                               << QByteArray("/prog/davezo_0908.bmp")
                               << QByteArray("/prog/davezo_0908.png");
  QTest::newRow(".txt log") << QByteArray("/prog/") << QByteArray("/logs/0908.txt")
                            << QByteArray("/prog/davezo_0908.bmp")
                            << QByteArray("/prog/davezo_0908.png");
  QTest::newRow("no extension") << QByteArray("/prog/") << QByteArray("/logs.d/0908")
                                << QByteArray("/prog/davezo_0908.bmp")
                                << QByteArray("/prog/davezo_0908.png");
  QTest::newRow("last dot only") << QByteArray("/prog/") << QByteArray("/logs/pass.2014.kss")
                                 << QByteArray("/prog/davezo_pass.2014.bmp")
                                 << QByteArray("/prog/davezo_pass.2014.png");
  // Removing both prefixes from "a_davezo_davezo_b" leaves "a_b", and the single leading "davezo_"
  // is then put in front.
  QTest::newRow("every davezo_ of the name")
      << QByteArray("/prog/") << QByteArray("/logs/a_davezo_davezo_b.kss")
      << QByteArray("/prog/davezo_a_b.bmp") << QByteArray("/prog/davezo_a_b.png");
  QTest::newRow("only the lower-case prefix")
      << QByteArray("/prog/") << QByteArray("/logs/DAVEZO_1.kss")
      << QByteArray("/prog/davezo_DAVEZO_1.bmp") << QByteArray("/prog/davezo_DAVEZO_1.png");
  QTest::newRow("log directory is not used")
      << QByteArray("/prog/") << QByteArray("/davezo_logs/kss.1/0908.kss")
      << QByteArray("/prog/davezo_0908.bmp") << QByteArray("/prog/davezo_0908.png");
  QTest::newRow("kss in the image directory left alone")
      << QByteArray("/data/kssdata/") << QByteArray("/logs/0908.kss")
      << QByteArray("/data/kssdata/davezo_0908.bmp") << QByteArray("/data/kssdata/davezo_0908.png");
  // The directory and the name are simply joined, so "/img" gives "/imgdavezo_0908.bmp" and not a
  // file inside /img.
  QTest::newRow("directory without final separator")
      << QByteArray("/img") << QByteArray("/logs/0908.kss") << QByteArray("/imgdavezo_0908.bmp")
      << QByteArray("/imgdavezo_0908.png");
  // Without the "_1" the picture would be written over the log that is being displayed.
  QTest::newRow("image path is the log")
      << QByteArray("/img/") << QByteArray("/img/davezo_0908.bmp")
      << QByteArray("/img/davezo_0908_1.bmp") << QByteArray("/img/davezo_0908_1.png");
  // The two spellings differ as strings but name the same file, so a plain string comparison would
  // miss the clash. The result keeps the directory as it was given, double slash included.
  QTest::newRow("image path is the log, written another way")
      << QByteArray("/img//") << QByteArray("/img/./davezo_0908.bmp")
      << QByteArray("/img//davezo_0908_1.bmp") << QByteArray("/img//davezo_0908_1.png");
  // Here the BMP's own name is free and only the PNG made from it would replace the log. Both
  // names get the "_1", since the PNG's name follows from the BMP's.
  QTest::newRow("converted picture would be the log")
      << QByteArray("/img/") << QByteArray("/img/davezo_0908.png")
      << QByteArray("/img/davezo_0908_1.bmp") << QByteArray("/img/davezo_0908_1.png");
  QTest::newRow("same directory, other name")
      << QByteArray("/img/") << QByteArray("/img/0908.bmp") << QByteArray("/img/davezo_0908.bmp")
      << QByteArray("/img/davezo_0908.png");
  // The literals are split before "bung" because a hex escape takes in every hex digit that
  // follows: "\x9Cbung" would read the b as part of the number. No split is needed before the r in
  // "\xA4r".
  QTest::newRow("blanks and non-ASCII letters") << QByteArray("/home/b\xC3\xA4r/shots/")
                                                << QByteArray(
                                                       "/logs/\xC3\x9C"
                                                       "bung 0908.kss")
                                                << QByteArray(
                                                       "/home/b\xC3\xA4r/shots/davezo_\xC3\x9C"
                                                       "bung 0908.bmp")
                                                << QByteArray(
                                                       "/home/b\xC3\xA4r/shots/davezo_\xC3\x9C"
                                                       "bung 0908.png");
}

void ScreenshotTest::imagePath() {
  QFETCH(QByteArray, imageDirectory);
  QFETCH(QByteArray, log);
  QFETCH(QByteArray, image);
  QFETCH(QByteArray, png);
  const QString path = ScreenshotImagePath(imageDirectory.toStdString(), log.toStdString());
  // Compared as encoded bytes, so a non-ASCII letter damaged on the way from bytes to QString and
  // back shows up.
  QCOMPARE(QFile::encodeName(path), image);
  QCOMPARE(QFile::encodeName(ScreenshotPngPath(path)), png);
}

void ScreenshotTest::bmpIsTheClientAreaWithoutTheButtons() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  Window<FakePlatformServices> w;
  QVERIFY(QTest::qWaitForWindowExposed(&w.form));
  w.state.ImageDirectory = Bytes(dir.path() + "/");
  w.state.CurrentInputPath = "/logs/davezo_0908.kss";
  const QString bmpPath = dir.path() + "/davezo_0908.bmp";
  {  // an older picture of the same name is replaced
    QFile old(bmpPath);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old picture");
  }

  QWidget* area = w.form.ClientArea;
  const QRect check = RectIn(w.form.Check1, area);
  const QRect command = RectIn(w.form.Command1, area);
  const QImage withButtons = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Makes the reference picture by hand. Both buttons must be shown again before the click below,
  // because a button that is hidden beforehand stays hidden after the capture.
  w.form.Check1->hide();
  w.form.Command1->hide();
  const QImage withoutButtons = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
  w.form.Check1->show();
  w.form.Command1->show();
  // The buttons do show where they sit, so their absence can be seen.
  QVERIFY(!SamePixels(withButtons, withoutButtons, check));
  QVERIFY(!SamePixels(withButtons, withoutButtons, command));

  bool hiddenWhileCapturing = false;
  // The fake calls this when the command yields during the capture. The flag starts as false, so
  // the test also fails if the command never yields.
  w.services.OnYield = [&] {
    hiddenWhileCapturing = w.form.Check1->isHidden() && w.form.Command1->isHidden();
  };
  QTest::mouseClick(w.form.Command1, Qt::LeftButton);
  QVERIFY(hiddenWhileCapturing);

  const QByteArray bytes = ReadAll(bmpPath);
  QVERIFY(bytes.size() > 54);
  QCOMPARE(bytes.left(2), QByteArray("BM"));
  // A BMP header holds width and height as little-endian 32-bit numbers from offset 18: C8 02 is
  // 0x02C8 = 712 and 48 02 is 0x0248 = 584. The explicit length 8 is needed because the literal
  // contains zero bytes, at which a plain C string would end.
  QCOMPARE(bytes.mid(18, 8), QByteArray("\xC8\x02\x00\x00\x48\x02\x00\x00", 8));  // 712 x 584
  QImage bmp;
  QVERIFY(bmp.loadFromData(bytes, "BMP"));
  bmp = bmp.convertToFormat(QImage::Format_RGB32);
  QCOMPARE(bmp.size(), QSize(712, 584));
  QVERIFY(SamePixels(bmp, withoutButtons, check));
  QVERIFY(SamePixels(bmp, withoutButtons, command));
  // The place of "S" must be evenly filled with the same 240, 240, 240 that the converter is given
  // after -transpcolor.
  for (int y = command.top(); y <= command.bottom(); ++y)
    for (int x = command.left(); x <= command.right(); ++x)
      QCOMPARE(bmp.pixelColor(x, y), QColor(240, 240, 240));
  // The rest of the client area is in it as shown.
  const QRect tabs = RectIn(w.form.STab1, area);
  QVERIFY(SamePixels(bmp, withButtons, tabs));
  // Hidden files are listed too, so a temporary file left behind by the saving would be noticed.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"davezo_0908.bmp"});

  // Started, not finished: the BMP is saved, nothing is converted yet.
  QCOMPARE(w.statuses, QStringList{bmpPath + " saved"});
  QVERIFY(w.form.Check1->isVisible());
  QVERIFY(w.form.Command1->isVisible());
  QCOMPARE(w.services.Starts.size(), size_t(1));
  QCOMPARE(w.services.Starts[0].Program, QStringLiteral("nconvert"));
  QCOMPARE(w.services.Starts[0].Arguments, kExpectedArgumentsBefore + QStringList{bmpPath});
  // The converter ends well and its PNG is there.
  const QString pngPath = dir.path() + "/davezo_0908.png";
  // Opening for writing creates an empty file, which is enough here: the success message needs the
  // PNG to exist. It must be there before Finished(true) is called.
  QVERIFY(QFile(pngPath).open(QIODevice::WriteOnly));
  QVERIFY(w.services.Starts[0].Finished);
  w.services.Starts[0].Finished(true);
  // The extra parentheses keep the comma inside the braces from being taken as a separator of the
  // macro's arguments.
  QCOMPARE(w.statuses, (QStringList{bmpPath + " saved", pngPath + " converted and saved"}));
  QVERIFY(w.services.Messages.empty());
  // The log keeps its name: the exports are still named after it.
  QCOMPARE(w.state.CurrentInputPath, std::string("/logs/davezo_0908.kss"));
}

void ScreenshotTest::converterGetsTheExactCommandLine() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QVERIFY(QDir(dir.path()).mkpath("bin"));
  QVERIFY(QDir(dir.path()).mkpath("shots dir"));
  const QString script = dir.path() + "/bin/nconvert";
  {
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The script lists each argument in angle brackets on its own line, so a path split at a blank
    // would be visible. It writes to "arguments.part" and renames it at the end, so the test never
    // reads a half-written list. Finally it creates the PNG beside the BMP, its last argument,
    // because a run without a PNG counts as failed.
    f.write(
        "#!/bin/sh\n"
        "out=\"$(dirname \"$0\")/arguments\"\n"
        ": > \"$out.part\"\n"
        "for a in \"$@\"; do printf '<%s>\\n' \"$a\" >> \"$out.part\"; done\n"
        "mv \"$out.part\" \"$out\"\n"
        "for a; do last=$a; done\n"
        ": > \"${last%.bmp}.png\"\n");
    f.close();
    QVERIFY(
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  }
  // The script's directory comes first so that it wins over an installed nconvert. The old PATH
  // must follow, since the script itself needs dirname and mv.
  qputenv("PATH", QFile::encodeName(dir.path() + "/bin:") + savedPath);

  Window<RecordingQtServices> w;
  // The blank in the directory and the non-ASCII letter in the log's name must both reach the
  // converter unchanged, as part of one argument.
  const QByteArray shots = QFile::encodeName(dir.path()) + "/shots dir/";
  w.state.ImageDirectory = shots.toStdString();
  w.state.CurrentInputPath =
      "/logs/\xC3\x9C"
      "bung 0908.kss";
  const ScreenshotResult result = w.Take();
  QVERIFY(result.Saved);
  QVERIFY(result.ConverterStarted);

  const QString recorded = dir.path() + "/bin/arguments";
  // The converter runs on its own after Take() has returned, so its traces are waited for with the
  // event loop running, here and for the final status below.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recorded), 10000);
  QCOMPARE(ReadAll(recorded), QByteArray("<-out>\n<png>\n<-transpcolor>\n<240>\n<240>\n<240>\n"
                                         "<-colors>\n<256>\n<-quiet>\n<-D>\n<") +
                                  shots +
                                  "davezo_\xC3\x9C"
                                  "bung 0908.bmp>\n");
  QVERIFY(w.services.Messages.empty());
  QTRY_COMPARE_WITH_TIMEOUT(QFile::encodeName(w.form.Text4->text()),
                            shots +
                                "davezo_\xC3\x9C"
                                "bung 0908.png converted and saved",
                            10000);
}

// A converter that fails, or ends well without making the PNG, is reported
// as such, never as a success.
void ScreenshotTest::failingConverterIsReported_data() {
  QTest::addColumn<QByteArray>("body");
  // This script does make the PNG, so only its exit status can give the failure away. The next row
  // is the reverse: a good status and no PNG.
  QTest::newRow("exit status 3") << QByteArray(
      "for a; do last=$a; done\n: > \"${last%.bmp}.png\"\nexit 3\n");
  QTest::newRow("no PNG") << QByteArray("exit 0\n");
  // $$ is the shell's own process number, so the script ends by a signal and not with an exit
  // status.
  QTest::newRow("killed") << QByteArray("kill -9 $$\n");
}

void ScreenshotTest::failingConverterIsReported() {
  QFETCH(QByteArray, body);
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("bin"));
  QFile f(dir.path() + "/bin/nconvert");
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\n" + body);
  f.close();
  QVERIFY(
      f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  qputenv("PATH", QFile::encodeName(dir.path() + "/bin:") + savedPath);

  Window<RecordingQtServices> w;
  w.state.ImageDirectory = Bytes(dir.path() + "/");
  w.state.CurrentInputPath = "/logs/0908.kss";
  QVERIFY(w.Take().ConverterStarted);
  const QString png = dir.path() + "/davezo_0908.png";
  // The failure arrives after Take() has returned, so it is waited for. The first status must
  // still be that of the saved BMP, which a failing converter does not undo.
  QTRY_COMPARE_WITH_TIMEOUT(w.form.Text4->text(), png + " could not be converted", 10000);
  QCOMPARE(w.statuses.first(), dir.path() + "/davezo_0908.bmp saved");
  QVERIFY(w.services.Messages.empty());
}

void ScreenshotTest::converterMissingKeepsTheBmp() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  QVERIFY(QDir(dir.path()).mkpath("emptybin"));
  // PATH is replaced and not extended, so that an nconvert installed on the test machine cannot be
  // found. cleanup() puts the old value back.
  qputenv("PATH", QFile::encodeName(dir.path() + "/emptybin"));

  Window<RecordingQtServices> w;
  w.state.ImageDirectory = Bytes(dir.path() + "/");
  // With no log loaded the name is just the prefix, hence "davezo_.bmp" below.
  w.state.CurrentInputPath = "";
  const ScreenshotResult result = w.Take();
  QVERIFY(!result.ConverterStarted);

  const QString bmpPath = dir.path() + "/davezo_.bmp";
  // Checked without waiting: the failed start has to be reported before Take() returns.
  QCOMPARE(w.services.Messages.size(), size_t(1));
  QCOMPARE(w.services.Messages[0].Text, QStringLiteral("nconvert.exe not found"));
  QCOMPARE(w.services.Messages[0].Title, QStringLiteral("Error"));
  QVERIFY(w.services.Messages[0].Icon == MessageIcon::Information);
  QImage bmp;
  QVERIFY(bmp.load(bmpPath, "BMP"));
  QCOMPARE(bmp.size(), QSize(712, 584));
  QCOMPARE(w.statuses, QStringList{bmpPath + " saved"});
  QVERIFY(w.form.Check1->isVisible());
  QVERIFY(w.form.Command1->isVisible());
}

void ScreenshotTest::bmpThatCannotBeSaved_data() {
  QTest::addColumn<QString>("subdirectory");
  QTest::addColumn<bool>("nameTakenByDirectory");
  QTest::newRow("image directory does not exist") << "no such dir/" << false;
  QTest::newRow("image name taken by a directory") << "" << true;
}

void ScreenshotTest::bmpThatCannotBeSaved() {
  QFETCH(QString, subdirectory);
  QFETCH(bool, nameTakenByDirectory);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  // A directory of the same name cannot be replaced by a file, so saving fails although the image
  // directory itself is fine.
  if (nameTakenByDirectory) QVERIFY(QDir(dir.path()).mkdir("davezo_0908.bmp"));

  Window<FakePlatformServices> w;
  w.state.ImageDirectory = Bytes(dir.path() + "/" + subdirectory);
  w.state.CurrentInputPath = "/logs/0908.kss";
  const ScreenshotResult result = w.Take();

  const QString bmpPath = dir.path() + "/" + subdirectory + "davezo_0908.bmp";
  QVERIFY(!result.Saved);
  QCOMPARE(w.statuses, QStringList{bmpPath + " could not be saved"});
  // Without a BMP there is nothing to convert, so no converter may be started. The buttons must
  // come back on this path as well.
  QVERIFY(w.services.Starts.empty());
  QVERIFY(w.services.Messages.empty());
  QVERIFY(w.form.Check1->isVisible());
  QVERIFY(w.form.Command1->isVisible());
  // The directory holding the name must survive the attempt. In the other row nothing exists at
  // that path, so isDir() is false there.
  QCOMPARE(QFileInfo(bmpPath).isDir(), nameTakenByDirectory);
  // Neither a temporary file nor a newly created image directory may be left behind.
  QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           nameTakenByDirectory ? QStringList{"davezo_0908.bmp"} : QStringList{});
}

void ScreenshotTest::aButtonHiddenBySettingsStaysHidden() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  Window<FakePlatformServices> w;
  w.state.ImageDirectory = Bytes(dir.path() + "/");
  w.form.Command1->hide();  // as "SCREENSHOT = NO" leaves it
  // After the capture each button must return to the state it had before. Showing both regardless
  // would bring back a button that the settings removed.
  QVERIFY(w.Take().Saved);
  QVERIFY(w.form.Command1->isHidden());
  QVERIFY(w.form.Check1->isVisible());
}

void ScreenshotTest::clickingSSelectsNothingInThePicture() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  Window<FakePlatformServices> w;
  // Focus and the active selection colour exist only in an active window, so the test waits for
  // that before clicking.
  w.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w.form));
  w.state.ImageDirectory = Bytes(dir.path() + "/");
  // Gives the line some text that could be selected. Hiding the focused "S" makes Qt move the
  // focus on as the Tab key would, and a line edit reached that way selects all its text. The
  // picture's name does not come from this text: no log is set, so the file is "davezo_.bmp".
  w.form.Text4->setText(QStringLiteral("/logs/davezo_0908.kss"));
  const QColor highlight = w.form.Text4->palette().color(QPalette::Active, QPalette::Highlight);

  // The click gives "S" the focus, as a click on a button does.
  QTest::mouseClick(w.form.Command1, Qt::LeftButton);

  QImage bmp;
  QVERIFY(bmp.load(dir.path() + "/davezo_.bmp", "BMP"));
  bmp = bmp.convertToFormat(QImage::Format_RGB32);
  // The status line holds no selection in the picture: not one pixel of the
  // selection colour in the bottom row of controls.
  const QRect bottomRow(0, RectIn(w.form.Text4, w.form.ClientArea).top(), bmp.width(),
                        RectIn(w.form.Text4, w.form.ClientArea).height());
  int selected = 0;
  for (int y = bottomRow.top(); y <= bottomRow.bottom(); ++y)
    for (int x = bottomRow.left(); x <= bottomRow.right(); ++x)
      if (bmp.pixelColor(x, y) == highlight) ++selected;
  QCOMPARE(selected, 0);
  QVERIFY(!w.form.Text4->hasSelectedText());
  // The focus is back where the click put it.
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.form.Command1));
}

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
