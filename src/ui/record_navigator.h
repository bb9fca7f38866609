#pragma once
// The record navigator's scroll bar, steppable from the keyboard: Left and
// Right one record, Page Up and Page Down a tenth of the records, Home and
// End the first and the last. It takes the focus by Tab and by a click and
// shows it with a focus frame. Mouse clicks on the arrows and the groove
// step as an ordinary scroll bar does.

#include <QScrollBar>

namespace orvilex {

class RecordNavigator : public QScrollBar {
  Q_OBJECT

 public:
  explicit RecordNavigator(QWidget* parent = nullptr);

  // What Page Up and Page Down move: a tenth of the records, at least one.
  int KeyPageStep() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvilex
