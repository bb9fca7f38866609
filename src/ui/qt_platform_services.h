#pragma once
// The window's outside world on Qt: QFileDialog, ListenDialog, QMessageBox, QProcess,
// the application's directory, the event loop and the override cursor.

#include "ui/platform_services.h"

namespace orvilex {

class QtPlatformServices : public PlatformServices {
 public:
  QtPlatformServices() = default;
  ~QtPlatformServices() override;

  OpenDialogResult AskForLogFiles(QWidget* parent) override;
  QString AskForSavePath(QWidget* parent, const QString& caption, const QString& proposed,
                         const QString& filter) override;
  std::optional<ListenChoice> AskForListenTarget(QWidget* parent,
                                                 const ListenChoice& proposed) override;
  void ShowMessage(QWidget* parent, const QString& text, const QString& title,
                   MessageIcon icon) override;
  bool StartDetached(const QString& program, const QStringList& arguments,
                     std::function<void(bool succeeded)> finished = {}) override;
  std::string ProgramDirectory() override;
  void Yield() override;
  void SetWaitCursor(bool wait) override;

 private:
  bool waitCursorShown_ = false;  // an override cursor of ours is on the stack
};

}  // namespace orvilex
