/*
 * Sets the program directory before building Form1 over the double, so the form's constructor can
 * already see it.
 */
#include "support/test_window.h"

#include <QTest>

namespace orvilex::testing {

TestWindow::TestWindow(const std::string& programDir) {
  services.ProgramDir = programDir;
  form = std::make_unique<Form1>(state, services);
}

void TestWindow::Show() {
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

}  // namespace orvilex::testing
