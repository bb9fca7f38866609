/*
 * Builds a tab widget whose bar gives its tabs one fixed height and stretches them over the
 * control's width, and asks the style where the pages start.
 */
#include "ui/tab_control.h"

#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace orvilex {
namespace {

// Tabs of a fixed height that share the width of the control in one row.
class FixedHeightTabBar : public QTabBar {
 public:
  FixedHeightTabBar(int height, QWidget* parent) : QTabBar(parent), height_(height) {}

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    size.setHeight(height_);
    const QWidget* control = parentWidget();
    if (control != nullptr && count() > 0) {
      // In a control 404 pixels wide, four tabs get (404 - 4) / 4 = 100 each; a tab whose own hint
      // is wider keeps it.
      const int share = (control->width() - 4) / count();
      if (share > size.width()) size.setWidth(share);
    }
    return size;
  }
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

 private:
  int height_;
};

}  // namespace

TabControl::TabControl(int tabHeight, QWidget* parent) : QTabWidget(parent) {
  // The bar must be in place before the calls below, which set up whatever tabBar() returns.
  setTabBar(new FixedHeightTabBar(tabHeight, this));
  tabBar()->setExpanding(true);
  tabBar()->setUsesScrollButtons(false);
  tabBar()->setDrawBase(true);
}

QPoint TabControl::PageOrigin() const {
  QStyleOptionTabWidgetFrame option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).topLeft();
}

}  // namespace orvilex
