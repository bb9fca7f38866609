/*
 * Builds the About window from fixed pieces and draws the program's picture that it shows.
 * ShowInfoWindow is the way in: it looks for an Info among the owner's children, creates one if
 * there is none, then centres and raises it. The constructor places its labels by absolute
 * position and fills in the texts, so showing the window again needs no further setup.
 * ProgramPicture renders the SVG resource at a requested size and serves both the picture label
 * and ProgramIcon.
 */
#include "ui/info.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>

#include "ui/twips.h"
#include "ui/window_fonts.h"
#include "version.h"

// The program's resources live in this static library; a program linking it
// registers them before the first use.
static void InitProgramResources() { Q_INIT_RESOURCE(orvilex); }

namespace orvilex {

namespace {

// Position and size are in twips, counted from the parent's own corner, so a label inside
// versionFrame starts again near 0. The parent owns the label and deletes it. Plain text format
// keeps characters such as "<" from being read as markup.
QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text, int x, int y, int w,
                  int h) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(objectName));
  label->setGeometry(Px(x), Px(y), Px(w), Px(h));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// An address that looks like a link: blue and underlined, but plain text,
// so clicking it opens nothing.
void MakeAddressLook(QLabel* label) {
  SetTextColour(label, QColor(0, 0, 255));
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  // This also keeps the address from being selected with the mouse.
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setOpenExternalLinks(false);
}

}  // namespace

Info::Info(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  // Fixed single border: a title and a close box, nothing to minimise,
  // maximise or resize.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(false);
  // 547 x 292 pixels at 15 twips to the pixel. The children have absolute geometry and no layout
  // moves them, so a change here means checking their positions by hand.
  setFixedSize(Px(8205), Px(4380));
  setSizeGripEnabled(false);

  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(255, 255, 255));
  setPalette(palette);
  setAutoFillBackground(true);

  // A small sans-serif face of the classic dialog proportions: Arial or a
  // face of its metrics.
  QFont baseFont = SansFont();
  baseFont.setPointSizeF(8.25);
  // Child labels inherit this font. The title and bold fonts below start as copies of it, so they
  // differ in size or weight alone.
  setFont(baseFont);

  titleLabel = MakeLabel(this, "titleLabel", QStringLiteral("Orvilex"), 120, 120, 4815, 375);
  QFont titleFont = baseFont;
  titleFont.setPointSizeF(13.5);
  titleLabel->setFont(titleFont);

  creditLabel = MakeLabel(this, "creditLabel", QStringLiteral("Written by the Orvilex developers"),
                          120, 600, 3255, 255);
  rightsLabel =
      MakeLabel(this, "rightsLabel", QStringLiteral("All rights reserved."), 120, 840, 3255, 255);

  callSignLabel = MakeLabel(this, "callSignLabel", QStringLiteral("Varnok"), 120, 1080, 735, 255);
  QFont boldFont = baseFont;
  boldFont.setBold(true);
  callSignLabel->setFont(boldFont);

  versionFrame = new QGroupBox(this);
  versionFrame->setObjectName(QStringLiteral("versionFrame"));
  versionFrame->setGeometry(Px(120), Px(1440), Px(3375), Px(615));
  versionLabel = MakeLabel(versionFrame, "versionLabel", QString(), 120, 240, 3135, 255);
  // The label is 3135 wide and starts at 120 in a frame of 3375, which leaves 120 on the right as
  // well; centring in the label therefore centres in the frame.
  versionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  homepageCaption =
      MakeLabel(this, "homepageCaption", QStringLiteral("Homepage:"), 120, 2280, 960, 255);
  homepageAddress =
      MakeLabel(this, "homepageAddress", QStringLiteral("https://orvilex.example.org/"), 1080, 2280,
                3900, 255);
  MakeAddressLook(homepageAddress);
  mailCaption = MakeLabel(this, "mailCaption", QStringLiteral("e-mail:"), 120, 2520, 960, 255);
  mailAddress =
      MakeLabel(this, "mailAddress", QStringLiteral("orvilex@example.org"), 1080, 2520, 3900, 255);
  MakeAddressLook(mailAddress);

  pictureLabel = MakeLabel(this, "pictureLabel", QString(), 5040, 0, 3000, 3000);
  // Rendered at the label's own pixel size, so the pixmap fills it without scaling.
  pictureLabel->setPixmap(QPixmap::fromImage(ProgramPicture(Px(3000))));

  // Starts at 3000, where the picture ends, and reaches down to 4215 of the window's 4380.
  disclaimerLabel = MakeLabel(this, "disclaimerLabel", QString(), 120, 3000, 7935, 1215);
  disclaimerLabel->setWordWrap(true);
  disclaimerLabel->setFont(baseFont);
  SetTextColour(disclaimerLabel, QColor(128, 128, 128));

  // What the window fills in when it loads.
  versionLabel->setText(VersionText());
  disclaimerLabel->setText(DisclaimerText());
}

QString Info::VersionText() {
  return QStringLiteral("Version ") + QLatin1String(ORVILEX_ABOUT_VERSION) +
         QStringLiteral("    ") + QStringLiteral("(") + QLatin1String(ORVILEX_RELEASE_DAY) +
         QStringLiteral(")");
}

QString Info::DisclaimerText() {
  return QStringLiteral(
      "THIS PROGRAM IS PROVIDED BY THE ORVILEX DEVELOPERS \"AS IS\", WITHOUT WARRANTY OF ANY KIND, "
      "EXPRESS OR IMPLIED, INCLUDING THE WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A "
      "PARTICULAR "
      "PURPOSE. THE DECODED TELEMETRY VALUES ARE FOR INFORMATION ONLY AND MAY BE WRONG. IN NO "
      "EVENT "
      "SHALL THE AUTHORS BE LIABLE FOR ANY DAMAGES ARISING FROM THE USE OF THIS PROGRAM.");
}

QImage ProgramPicture(int size) {
  // Must run before the ":/" path is opened. The helper stands outside the namespace because
  // Q_INIT_RESOURCE can't be used inside one.
  InitProgramResources();
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels. The fill also makes the early return below a blank
  // picture of the right size rather than noise.
  image.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/orvilex/orvilex.svg"));
  if (!renderer.isValid()) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  // The SVG is rendered anew for each size, which keeps small icons sharper than scaling one large
  // pixmap would.
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(ProgramPicture(size)));
  return icon;
}

// A window with an owner is merely hidden when closed and stays its child, so the next call finds
// it again. Without an owner each call makes a new window, and the returned pointer is valid only
// until that window closes.
Info* ShowInfoWindow(QWidget* owner) {
  Info* info =
      owner != nullptr ? owner->findChild<Info*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (info == nullptr) {
    info = new Info(owner);
    // Without an owner nobody would find it again: it goes when closed.
    if (owner == nullptr) info->setAttribute(Qt::WA_DeleteOnClose);
  }
  // A window that is already open stays where the user moved it.
  if (!info->isVisible()) {
    QScreen* screen = owner != nullptr ? owner->screen() : info->screen();
    if (screen != nullptr) {
      QRect placed(QPoint(0, 0), info->size());
      // With an available area of 1920 x 1040 at (0, 0) the centre is (959, 519), and a 547 x 292
      // window gets its top left at (686, 374).
      placed.moveCenter(screen->availableGeometry().center());
      info->move(placed.topLeft());
    }
  }
  info->show();
  // For a window already showing, show() changes nothing; these two calls bring it to the front.
  info->raise();
  info->activateWindow();
  return info;
}

}  // namespace orvilex
