/*
 * Carries out what the window asks of the desktop with Qt's dialogs, processes, event loop and
 * override cursor. The dialogs and the message box return once the user has answered, while
 * StartDetached returns at once and tells the outcome later through its callback. Chosen log files
 * leave as the core's bytes; the save path stays a QString. SetWaitCursor, ShowMessage and the
 * destructor share waitCursorShown_, which keeps pushes and pops on Qt's cursor stack paired.
 */
#include "ui/qt_platform_services.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

#include "ui/listen_dialog.h"
#include "ui/qt_paths.h"
#include "util/paths.h"

namespace orvilex {

QtPlatformServices::~QtPlatformServices() {
  // A wait cursor still shown is taken off here, but only while an application object exists.
  if (waitCursorShown_ && QGuiApplication::instance() != nullptr) {
    QGuiApplication::restoreOverrideCursor();
  }
}

OpenDialogResult QtPlatformServices::AskForLogFiles(QWidget* parent) {
  OpenDialogResult result;
  const QString filters =
      QStringLiteral("KISS logs (*.kss *.txt);;SatNOGS frames (*.csv *.json);;All files (*)");
  const QStringList chosen =
      QFileDialog::getOpenFileNames(parent, QStringLiteral("Open KISS File"), QString(), filters);
  if (chosen.isEmpty()) {
    result.Result = OpenDialogResult::Outcome::Cancelled;
    return result;
  }
  for (const QString& path : chosen) result.Paths.push_back(LocalPath(path));
  // A selection over the limit comes back as TooMany with no paths, not cut short.
  if (SelectionTooLong(result.Paths)) {
    result.Paths.clear();
    result.Result = OpenDialogResult::Outcome::TooMany;
    return result;
  }
  result.Result = OpenDialogResult::Outcome::Chosen;
  return result;
}

QString QtPlatformServices::AskForSavePath(QWidget* parent, const QString& caption,
                                           const QString& proposed, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

std::optional<ListenChoice> QtPlatformServices::AskForListenTarget(QWidget* parent,
                                                                   const ListenChoice& proposed) {
  ListenDialog dialog(proposed, *this, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}

void QtPlatformServices::ShowMessage(QWidget* parent, const QString& text, const QString& title,
                                     MessageIcon icon) {
  QMessageBox box(parent);
  box.setText(text);
  box.setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
  box.setIcon(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  // Not under the wait pointer of a load that may be running.
  const bool hadWait = waitCursorShown_;
  if (hadWait) QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  box.exec();
  // Takes off the arrow pushed above. Testing the copy keeps push and pop paired even if
  // waitCursorShown_ changes while the box runs its event loop.
  if (hadWait) QGuiApplication::restoreOverrideCursor();
}

bool QtPlatformServices::StartDetached(const QString& program, const QStringList& arguments,
                                       std::function<void(bool succeeded)> finished) {
  if (!finished) return QProcess::startDetached(program, arguments);
  // With a callback, a program that cannot be found is told by the return value alone and finished
  // is not called; a start that fails later arrives as finished(false).
  if (QStandardPaths::findExecutable(program).isEmpty()) return false;
  // A process of no parent: nothing stops it when the window ends, and the
  // window is told of its end while it is there.
  auto* process = new QProcess;
  // A crash raises both errorOccurred and finished; the shared flag lets only the first of them
  // reach the callback and deleteLater.
  auto done = std::make_shared<bool>(false);
  auto report = [process, done, finished](bool succeeded) {
    if (*done) return;
    *done = true;
    finished(succeeded);
    process->deleteLater();
  };
  QObject::connect(process, &QProcess::finished, process,
                   [process, report](int exitCode, QProcess::ExitStatus status) {
                     report(status == QProcess::NormalExit && exitCode == 0);
                     (void)process;
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [report](QProcess::ProcessError error) {
                     if (error == QProcess::FailedToStart || error == QProcess::Crashed)
                       report(false);
                   });
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(program, arguments);
  return true;
}

std::string QtPlatformServices::ProgramDirectory() {
  return WithTrailingSeparator(LocalPath(QCoreApplication::applicationDirPath()));
}

// AllEvents includes user input, so slots may run, and widgets may go, before this returns.
void QtPlatformServices::Yield() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtPlatformServices::SetWaitCursor(bool wait) {
  if (wait == waitCursorShown_) return;
  if (wait) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
  waitCursorShown_ = wait;
}

}  // namespace orvilex
