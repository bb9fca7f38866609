#include "ui/info.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QRadialGradient>
#include <QScreen>

#include "version.h"

namespace orvilex {

namespace {

// The window is laid out in twips, 15 to a pixel.
constexpr int TwipsToPx(int twips) { return twips / 15; }

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text, int x, int y, int w,
                  int h) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(objectName));
  label->setGeometry(TwipsToPx(x), TwipsToPx(y), TwipsToPx(w), TwipsToPx(h));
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
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setOpenExternalLinks(false);
}

}  // namespace

Info::Info(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  // Fixed single border: a title and a close box, nothing to minimise,
  // maximise or resize.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setModal(false);
  setFixedSize(TwipsToPx(8205), TwipsToPx(4380));
  setSizeGripEnabled(false);

  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(255, 255, 255));
  setPalette(palette);
  setAutoFillBackground(true);

  // A small sans-serif face of the classic dialog proportions; where Arial
  // itself is missing the system puts in its metric look-alike.
  QFont baseFont(QStringLiteral("Arial"));
  baseFont.setPointSizeF(8.25);
  setFont(baseFont);

  titleLabel = MakeLabel(this, "titleLabel", QStringLiteral("Orvilex"), 120, 120, 4815, 375);
  QFont titleFont = baseFont;
  titleFont.setPointSizeF(13.5);
  titleLabel->setFont(titleFont);

  creditLabel = MakeLabel(this, "creditLabel", QStringLiteral("Written by the Orvilex developers"), 120, 600,
                          3255, 255);
  rightsLabel = MakeLabel(this, "rightsLabel", QStringLiteral("All rights reserved."), 120, 840, 3255, 255);

  callSignLabel = MakeLabel(this, "callSignLabel", QStringLiteral("Varnok"), 120, 1080, 735, 255);
  QFont boldFont = baseFont;
  boldFont.setBold(true);
  callSignLabel->setFont(boldFont);

  versionFrame = new QGroupBox(this);
  versionFrame->setObjectName(QStringLiteral("versionFrame"));
  versionFrame->setGeometry(TwipsToPx(120), TwipsToPx(1440), TwipsToPx(3375), TwipsToPx(615));
  versionLabel = MakeLabel(versionFrame, "versionLabel", QString(), 120, 240, 3135, 255);
  versionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  homepageCaption = MakeLabel(this, "homepageCaption", QStringLiteral("Homepage:"), 120, 2280, 960, 255);
  homepageAddress =
      MakeLabel(this, "homepageAddress", QStringLiteral("https://orvilex.example.org/"), 1080, 2280, 3900, 255);
  MakeAddressLook(homepageAddress);
  mailCaption = MakeLabel(this, "mailCaption", QStringLiteral("e-mail:"), 120, 2520, 960, 255);
  mailAddress = MakeLabel(this, "mailAddress", QStringLiteral("orvilex@example.org"), 1080, 2520, 3900, 255);
  MakeAddressLook(mailAddress);

  pictureLabel = MakeLabel(this, "pictureLabel", QString(), 5040, 0, 3000, 3000);
  pictureLabel->setPixmap(QPixmap::fromImage(DrawProgramPicture(TwipsToPx(3000))));

  disclaimerLabel = MakeLabel(this, "disclaimerLabel", QString(), 120, 3000, 7935, 1215);
  disclaimerLabel->setWordWrap(true);
  QFont disclaimerFont(QStringLiteral("Arial"));
  disclaimerFont.setPointSizeF(8.25);
  disclaimerLabel->setFont(disclaimerFont);
  SetTextColour(disclaimerLabel, QColor(128, 128, 128));

  // What the window fills in when it loads.
  versionLabel->setText(VersionText());
  disclaimerLabel->setText(DisclaimerText());
}

QString Info::VersionText() {
  return QStringLiteral("Version ") + QLatin1String(ORVILEX_ABOUT_VERSION) + QStringLiteral("    ") + QStringLiteral("(") +
         QLatin1String(ORVILEX_RELEASE_DAY) + QStringLiteral(")");
}

QString Info::DisclaimerText() {
  return QStringLiteral(
      "THIS PROGRAM IS PROVIDED BY THE ORVILEX DEVELOPERS \"AS IS\", WITHOUT WARRANTY OF ANY KIND, "
      "EXPRESS OR IMPLIED, INCLUDING THE WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR "
      "PURPOSE. THE DECODED TELEMETRY VALUES ARE FOR INFORMATION ONLY AND MAY BE WRONG. IN NO EVENT "
      "SHALL THE AUTHORS BE LIABLE FOR ANY DAMAGES ARISING FROM THE USE OF THIS PROGRAM.");
}

QImage DrawProgramPicture(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 200.0, size / 200.0);  // drawn on a 200 x 200 grid

  // The sky: a dark disc with a few stars.
  QRadialGradient sky(QPointF(100, 80), 110);
  sky.setColorAt(0.0, QColor(28, 48, 96));
  sky.setColorAt(1.0, QColor(8, 14, 36));
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawEllipse(QRectF(6, 6, 188, 188));
  p.setBrush(QColor(255, 255, 255, 220));
  const QPointF stars[] = {{40, 50}, {62, 28}, {150, 34}, {168, 70}, {30, 96}, {120, 22}, {86, 60}, {176, 110}};
  for (const QPointF& star : stars) p.drawEllipse(star, 1.2, 1.2);

  // The Earth, under the disc's lower edge.
  QPainterPath disc;
  disc.addEllipse(QRectF(6, 6, 188, 188));
  p.save();
  p.setClipPath(disc);
  QLinearGradient earth(QPointF(0, 150), QPointF(0, 200));
  earth.setColorAt(0.0, QColor(70, 150, 210));
  earth.setColorAt(1.0, QColor(30, 90, 160));
  p.setBrush(earth);
  p.drawEllipse(QRectF(-60, 150, 320, 160));
  p.setBrush(QColor(90, 160, 80));
  p.drawEllipse(QRectF(30, 160, 50, 14));
  p.drawEllipse(QRectF(120, 156, 40, 10));
  p.restore();

  // The satellite, tilted a little: body, two solar panels, a dish.
  p.save();
  p.translate(112, 74);
  p.rotate(-18);
  const QColor panelFrame(200, 200, 210);
  const QColor cell(40, 80, 170);
  for (int side : {-1, 1}) {
    const QRectF panel(side < 0 ? -78 : 22, -11, 56, 22);
    p.setPen(QPen(panelFrame, 1.2));
    p.drawLine(QPointF(side * 14, 0), QPointF(side * 22, 0));
    p.setBrush(cell);
    p.drawRect(panel);
    p.setPen(QPen(QColor(120, 150, 220), 0.8));
    for (int i = 1; i < 4; ++i) {
      const double x = panel.left() + panel.width() * i / 4;
      p.drawLine(QPointF(x, panel.top()), QPointF(x, panel.bottom()));
    }
    p.drawLine(QPointF(panel.left(), 0), QPointF(panel.right(), 0));
  }
  QLinearGradient gold(QPointF(-14, -14), QPointF(14, 14));
  gold.setColorAt(0.0, QColor(250, 210, 90));
  gold.setColorAt(1.0, QColor(190, 130, 30));
  p.setPen(QPen(QColor(120, 80, 20), 1));
  p.setBrush(gold);
  p.drawRect(QRectF(-14, -14, 28, 28));
  // The dish under the body, looking down to the ground station.
  p.setPen(QPen(QColor(220, 220, 230), 1.5));
  p.drawLine(QPointF(0, 14), QPointF(0, 24));
  p.setBrush(QColor(235, 235, 240));
  p.setPen(QPen(QColor(150, 150, 160), 1));
  QPainterPath dish;
  dish.moveTo(-14, 24);
  dish.quadTo(0, 40, 14, 24);
  dish.closeSubpath();
  p.drawPath(dish);
  p.restore();

  // The downlink: arcs spreading from the dish towards the Earth.
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    p.setPen(QPen(QColor(255, 200, 60, 220 - 50 * i), 2.0, Qt::SolidLine, Qt::RoundCap));
    const double r = 12 + 10 * i;
    p.drawArc(QRectF(126 - r, 116 - r, 2 * r, 2 * r), 200 * 16, 80 * 16);
  }

  // A KISS frame on the Earth: FEND, a few bytes, FEND.
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(11);
  mono.setBold(true);
  p.setFont(mono);
  const QRectF strip(34, 168, 132, 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 110));
  p.drawRoundedRect(strip, 4, 4);
  p.setPen(QColor(255, 210, 80));
  p.drawText(QRectF(strip.left() + 4, strip.top(), 22, strip.height()), Qt::AlignCenter, QStringLiteral("C0"));
  p.drawText(QRectF(strip.right() - 26, strip.top(), 22, strip.height()), Qt::AlignCenter, QStringLiteral("C0"));
  p.setPen(QColor(230, 240, 255));
  p.drawText(QRectF(strip.left() + 26, strip.top(), strip.width() - 52, strip.height()), Qt::AlignCenter,
             QStringLiteral("00 A4 8C"));
  p.end();
  return image;
}

Info* ShowInfoWindow(QWidget* owner) {
  Info* info = owner != nullptr ? owner->findChild<Info*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (info == nullptr) {
    info = new Info(owner);
    // Without an owner nobody would find it again: it goes when closed.
    if (owner == nullptr) info->setAttribute(Qt::WA_DeleteOnClose);
  }
  if (!info->isVisible()) {
    QScreen* screen = owner != nullptr ? owner->screen() : info->screen();
    if (screen != nullptr) {
      QRect placed(QPoint(0, 0), info->size());
      placed.moveCenter(screen->availableGeometry().center());
      info->move(placed.topLeft());
    }
  }
  info->show();
  info->raise();
  info->activateWindow();
  return info;
}

}  // namespace orvilex
