#include "ui/fitted_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace orvilex {
namespace {

// QLineEdit keeps this many pixels free on either side of its text.
constexpr int kLineEditMargin = 2;

// What a line of text in font covers, its glyphs' overhangs included.
int InkWidth(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(text) + std::max(0, -metrics.minLeftBearing()) +
         std::max(0, -metrics.minRightBearing());
}

// The part of box its text is laid out in (frame and text margins removed),
// as QLineEdit computes it when it paints.
QRect LineEditTextRect(const QLineEdit* box) {
  QStyleOptionFrame option;
  option.initFrom(box);
  option.rect = box->rect();
  option.lineWidth =
      box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (box->isReadOnly()) option.state |= QStyle::State_ReadOnly;
  option.features = QStyleOptionFrame::None;
  return box->style()
      ->subElementRect(QStyle::SE_LineEditContents, &option, box)
      .marginsRemoved(box->textMargins());
}

// boxFont, or the largest smaller pixel size of it at which fits(font) holds;
// the smallest size when none does.
template <class Fits>
QFont FittingFont(const QFont& boxFont, Fits fits) {
  if (fits(boxFont)) return boxFont;
  QFont font = boxFont;
  const int designSize =
      boxFont.pixelSize() > 0 ? boxFont.pixelSize() : QFontInfo(boxFont).pixelSize();
  for (int size = designSize - 1; size >= kSmallestFittedPixelSize; --size) {
    font.setPixelSize(size);
    if (fits(font)) return font;
  }
  font.setPixelSize(std::min(designSize, kSmallestFittedPixelSize));
  return font;
}

template <class Widget>
void ApplyFontAndTip(Widget* widget, const QFont& font, const QString& tip) {
  if (widget->font() != font) widget->setFont(font);
  if (widget->toolTip() != tip) widget->setToolTip(tip);
}

}  // namespace

int LineEditWidthFor(const QLineEdit* box, const QString& text, const QFont& font) {
  const int chrome = box->width() - LineEditTextRect(box).width();
  // One pixel more for the cursor QLineEdit reserves after the text.
  return chrome + 2 * kLineEditMargin + InkWidth(text, font) + 1;
}

int LabelWidthFor(const QLabel* label, const QString& text, const QFont& font) {
  const int chrome = label->width() - label->contentsRect().width() + 2 * label->margin() +
                     std::max(0, label->indent());
  return chrome + InkWidth(text, font);
}

void ShowFitted(QLineEdit* box, const QString& text, const QFont& boxFont) {
  const QFont font = FittingFont(
      boxFont, [&](const QFont& f) { return LineEditWidthFor(box, text, f) <= box->width(); });
  ApplyFontAndTip(box, font, font == boxFont ? QString() : text);
  if (box->text() != text) box->setText(text);
  box->setCursorPosition(0);  // the start of the text in view, not its end
}

void ShowFitted(QLabel* label, const QString& text, const QFont& labelFont) {
  const QFont font = FittingFont(
      labelFont, [&](const QFont& f) { return LabelWidthFor(label, text, f) <= label->width(); });
  ApplyFontAndTip(label, font, font == labelFont ? QString() : text);
  label->setText(text);
}

}  // namespace orvilex
