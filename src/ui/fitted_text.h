#pragma once
// Read-only texts in boxes of a fixed size that are never misread. A text
// that is wider than its box is set in a smaller size of the box's face,
// down to a size that is still legible; one that does not fit even then
// shows its start (never its tail, which would drop a minus sign or the
// leading digits). Whenever the text does not fit at the box's own size,
// the box's tooltip holds the whole text.

#include <QFont>
#include <QString>

class QLabel;
class QLineEdit;

namespace orvilex {

// The smallest pixel size a text is shrunk to.
constexpr int kSmallestFittedPixelSize = 8;

// The width a line edit needs to show the whole of text in font without
// scrolling it (its frame, Qt's margins and the cursor included).
int LineEditWidthFor(const QLineEdit* box, const QString& text, const QFont& font);
// The width a one-line label needs to show the whole of text in font.
int LabelWidthFor(const QLabel* label, const QString& text, const QFont& font);

// Shows text in box, set in boxFont (the box's own face and size) or in a
// smaller size of it, from its start, with the tooltip described above.
void ShowFitted(QLineEdit* box, const QString& text, const QFont& boxFont);
void ShowFitted(QLabel* label, const QString& text, const QFont& labelFont);

}  // namespace orvilex
