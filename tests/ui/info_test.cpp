// The About window: its texts, fonts, colours, size and place, and that it
// never blocks the main window.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "support/fake_platform_services.h"
#include "ui/form1.h"
#include "ui/info.h"
#include "ui/program_state.h"

using orvilex::Info;

namespace {

QLabel* Label(QWidget* window, const char* name) {
  auto* label = window->findChild<QLabel*>(QLatin1String(name));
  if (label == nullptr) qFatal("no label %s", name);
  return label;
}

QColor TextColour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

}  // namespace

class InfoTest : public QObject {
  Q_OBJECT

 private slots:
  void windowIsFixedWhiteAndCaptioned();
  void everyTextIsPlainAndFitsItsLabel();
  void versionTextIsCentredInItsFrame();
  void addressesLookLikeLinksAndDoNothing();
  void disclaimerIsCapitalGreyAndFits();
  void pictureIsDrawn();
  void shownWithoutBlockingOnceAndCentred();
};

void InfoTest::windowIsFixedWhiteAndCaptioned() {
  Info info;
  QCOMPARE(info.windowTitle(), QStringLiteral("Info"));
  QCOMPARE(info.size(), QSize(547, 292));
  QCOMPARE(info.minimumSize(), QSize(547, 292));
  QCOMPARE(info.maximumSize(), QSize(547, 292));
  QCOMPARE(info.palette().color(QPalette::Window), QColor(255, 255, 255));
  QVERIFY(info.autoFillBackground());
  const Qt::WindowFlags flags = info.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(!info.isModal());

  // What the window shows is white where nothing is drawn.
  const QImage shot = info.grab().toImage();
  QCOMPARE(shot.size(), QSize(547, 292));
  QCOMPARE(shot.pixelColor(540, 285), QColor(255, 255, 255));
  QCOMPARE(shot.pixelColor(300, 60), QColor(255, 255, 255));
}

// Every text is shown whole and as it is: each label lies inside the window
// (or its frame), its text in the label's own font fits the label (a wrapped
// text fits its height), and no text is read as markup.
void InfoTest::everyTextIsPlainAndFitsItsLabel() {
  Info info;
  info.ensurePolished();
  const QList<QLabel*> labels = info.findChildren<QLabel*>();
  QVERIFY(!labels.isEmpty());
  for (QLabel* label : labels) {
    if (label->text().isEmpty()) continue;  // the picture
    const QByteArray name = label->objectName().toLatin1();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY2(label->parentWidget()->rect().contains(label->geometry()), name.constData());
    if (label->wordWrap()) {
      QVERIFY2(label->heightForWidth(label->width()) <= label->height(), name.constData());
    } else {
      const QSize needed = label->sizeHint();
      QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
               qPrintable(QStringLiteral("%1 needs %2 x %3, has %4 x %5")
                              .arg(label->objectName())
                              .arg(needed.width())
                              .arg(needed.height())
                              .arg(label->width())
                              .arg(label->height())));
    }
  }
}

void InfoTest::versionTextIsCentredInItsFrame() {
  Info info;
  QCOMPARE(Info::VersionText(), QStringLiteral("Version 0.3    (September 08, 2014)"));
  auto* frame = info.findChild<QGroupBox*>(QStringLiteral("versionFrame"));
  QVERIFY(frame != nullptr);
  QCOMPARE(frame->geometry(), QRect(8, 96, 225, 41));
  QVERIFY(frame->title().isEmpty());
  QLabel* version = Label(&info, "versionLabel");
  QCOMPARE(version->parentWidget(), frame);
  QVERIFY(version->alignment().testFlag(Qt::AlignHCenter));
}

void InfoTest::addressesLookLikeLinksAndDoNothing() {
  Info info;
  info.show();
  QVERIFY(QTest::qWaitForWindowExposed(&info));
  for (const char* name : {"homepageAddress", "mailAddress"}) {
    QLabel* address = Label(&info, name);
    QCOMPARE(TextColour(address), QColor(0, 0, 255));
    QVERIFY(address->font().underline());
    QVERIFY(!address->openExternalLinks());
    QCOMPARE(address->textInteractionFlags(), Qt::NoTextInteraction);
    QSignalSpy activated(address, &QLabel::linkActivated);
    const int windows = QApplication::topLevelWidgets().size();
    QTest::mouseClick(address, Qt::LeftButton, {}, QPoint(10, 8));
    QCOMPARE(activated.count(), 0);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
  }
  // The captions beside them are plain black.
  QCOMPARE(TextColour(Label(&info, "homepageCaption")), QColor(0, 0, 0));
  QVERIFY(!Label(&info, "homepageCaption")->font().underline());
}

void InfoTest::disclaimerIsCapitalGreyAndFits() {
  Info info;
  QLabel* disclaimer = Label(&info, "disclaimerLabel");
  QCOMPARE(disclaimer->text(), Info::DisclaimerText());
  QVERIFY(disclaimer->text().size() > 100);
  QCOMPARE(disclaimer->text(), disclaimer->text().toUpper());
  QVERIFY(disclaimer->text().contains(QStringLiteral("WITHOUT WARRANTY")));
  QCOMPARE(disclaimer->geometry(), QRect(8, 200, 529, 81));
  QCOMPARE(disclaimer->font().family(), QStringLiteral("Arial"));
  QCOMPARE(disclaimer->font().pointSizeF(), 8.25);
  QCOMPARE(TextColour(disclaimer), QColor(128, 128, 128));
  QVERIFY(disclaimer->wordWrap());
  // The whole paragraph fits in its place: no line is cut off.
  QVERIFY2(disclaimer->heightForWidth(529) <= 81,
           qPrintable(QString::number(disclaimer->heightForWidth(529))));
}

void InfoTest::pictureIsDrawn() {
  Info info;
  QLabel* picture = Label(&info, "pictureLabel");
  QCOMPARE(picture->geometry(), QRect(336, 0, 200, 200));
  const QPixmap pixmap = picture->pixmap();
  QCOMPARE(pixmap.size(), QSize(200, 200));
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  // The program's picture, not an empty or a stand-in one: the night sky
  // around the satellite, its gold body, the Earth below, many colours.
  const QColor sky = image.pixelColor(60, 140);
  QVERIFY2(sky.alpha() == 255 && sky.blue() > sky.red() && sky.value() < 120,
           qPrintable(sky.name()));
  const QColor body = image.pixelColor(112, 74);
  QVERIFY2(body.red() > 180 && body.green() > 120 && body.blue() < 110, qPrintable(body.name()));
  const QColor earth = image.pixelColor(100, 190);
  QVERIFY2(earth.blue() > 120 && earth.blue() > earth.red(), qPrintable(earth.name()));
  QSet<QRgb> colours;
  for (int y = 0; y < 200; y += 4)
    for (int x = 0; x < 200; x += 4) colours.insert(image.pixel(x, y));
  QVERIFY(colours.size() > 20);
  // Outside the disc the window's white shows: the corners, and beside the
  // Earth, which ends at the disc's edge.
  QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
  QCOMPARE(image.pixelColor(10, 185).alpha(), 0);
  QCOMPARE(image.pixelColor(190, 185).alpha(), 0);
  QCOMPARE(info.grab().toImage().pixelColor(337, 1), QColor(255, 255, 255));
  // The window icon is the same picture.
  const QIcon icon = orvilex::ProgramIcon();
  QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
  QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
  QCOMPARE(icon.pixmap(256, 256).toImage().convertToFormat(QImage::Format_ARGB32),
           orvilex::ProgramPicture(256).convertToFormat(QImage::Format_ARGB32));
}

void InfoTest::shownWithoutBlockingOnceAndCentred() {
  orvilex::ProgramState state;
  orvilex::FakePlatformServices services;
  orvilex::Form1 form(state, services);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  form.MnuInfo->trigger();  // the "Info" menu
  const QList<Info*> shown = form.findChildren<Info*>();
  QCOMPARE(shown.size(), 1);
  Info* info = shown.first();
  QVERIFY(info->isVisible());
  QVERIFY(info->isWindow());
  QCOMPARE(info->windowModality(), Qt::NonModal);
  // The trigger came back at once and the main window still takes input.
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  QVERIFY(form.isEnabled());
  QTest::mouseClick(form.Option1[3], Qt::LeftButton);
  QCOMPARE(state.SelectedField, 3);

  // Centred on the screen, to within the width of the window's border.
  const QRect screen = form.screen()->availableGeometry();
  const QPoint centre = info->frameGeometry().center();
  QVERIFY2(
      qAbs(centre.x() - screen.center().x()) <= 4 && qAbs(centre.y() - screen.center().y()) <= 4,
      qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));

  // "Info" again brings the same window up, it does not open another; so
  // does "Info" after the window was closed with its close box.
  form.MnuInfo->trigger();
  QCOMPARE(form.findChildren<Info*>(), shown);
  info->close();
  QVERIFY(!info->isVisible());
  form.MnuInfo->trigger();
  QCOMPARE(form.findChildren<Info*>(), shown);
  QVERIFY(info->isVisible());
}

QTEST_MAIN(InfoTest)
#include "info_test.moc"
