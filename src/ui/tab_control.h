#pragma once
// The tab control of the main window: a QTabWidget whose tabs have a fixed
// height, and which tells where its pages begin, so that controls can be
// placed on the pages in coordinates of the whole control.

#include <QPoint>
#include <QTabWidget>

namespace orvilex {

class TabControl : public QTabWidget {
  Q_OBJECT
 public:
  // tabHeight: the height of the row of tabs in pixels.
  explicit TabControl(int tabHeight, QWidget* parent = nullptr);

  // Top left corner of the page area in this control's coordinates, for the
  // control's current size, font and style.
  QPoint PageOrigin() const;
};

}  // namespace orvilex
