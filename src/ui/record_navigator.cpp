/*
 * Turns unmodified key presses on a horizontal scroll bar into steps of its value and draws a
 * focus frame over the bar. Other key presses, and the drawing beneath the frame, are left to
 * QScrollBar.
 */
#include "ui/record_navigator.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

namespace orvilex {

RecordNavigator::RecordNavigator(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

int RecordNavigator::KeyPageStep() const {
  // Minimum 0 and maximum 24 make 25 records, and 2.5 rounds to 3; four records give 0.4, which
  // rounds to 0 and is raised to 1.
  const double records = static_cast<double>(maximum()) - minimum() + 1;
  return std::max(1, static_cast<int>(std::lround(records / 10)));
}

void RecordNavigator::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is masked out so that arrow and page keys on the keypad count as plain keys.
  if ((event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) != Qt::NoModifier) {
    QScrollBar::keyPressEvent(event);
    return;
  }
  // Computed in a wider type: a step past either end stops at it.
  const long long now = value();
  long long next = now;
  switch (event->key()) {
    case Qt::Key_Left: next = now - 1; break;
    case Qt::Key_Right: next = now + 1; break;
    case Qt::Key_PageUp: next = now - KeyPageStep(); break;
    case Qt::Key_PageDown: next = now + KeyPageStep(); break;
    case Qt::Key_Home: next = minimum(); break;
    case Qt::Key_End: next = maximum(); break;
    default: QScrollBar::keyPressEvent(event); return;
  }
  setValue(static_cast<int>(std::clamp<long long>(next, minimum(), maximum())));
  event->accept();
}

void RecordNavigator::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = rect().adjusted(1, 1, -1, -1);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

}  // namespace orvilex
