#pragma once
// A PlatformServices double for the window tests: the open dialog returns
// scripted answers, message boxes, save dialogs and program starts are recorded, the
// program directory is settable and yields are counted.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/platform_services.h"

namespace orvilex {

class FakePlatformServices : public PlatformServices {
 public:
  struct Message {
    QString Text;
    QString Title;
    MessageIcon Icon = MessageIcon::None;
  };
  struct Start {
    QString Program;
    QStringList Arguments;
    std::function<void(bool succeeded)> Finished;  // call it to end the program
  };

  // Scripted answers of the open dialog, used in order; when none is left the
  // dialog is cancelled.
  std::deque<OpenDialogResult> OpenAnswers;
  void QueueChosen(const std::vector<std::string>& paths);
  void QueueCancel();
  void QueueTooMany();
  void QueueFailed();
  int OpenDialogCalls = 0;

  // Scripted answers of the listening dialog, used in order; when none is
  // left it is cancelled. What it was proposed each time is kept.
  std::deque<std::optional<ListenChoice>> ListenAnswers;
  std::vector<ListenChoice> ListenProposals;

  std::vector<Message> Messages;  // every message box, in order

  struct SaveDialog {
    QString Caption;
    QString Proposed;
    QString Filter;
  };
  std::vector<SaveDialog> SaveDialogs;  // every save dialog, in order
  QString SaveAnswer;                   // what the save dialog returns (empty: cancelled)

  std::vector<Start> Starts;  // every StartDetached call, in order
  bool StartSucceeds = true;  // what StartDetached answers

  std::string ProgramDir = "/nonexistent-orvilex-program-dir/";  // ends with '/'

  int YieldCount = 0;
  bool ProcessEventsOnYield = true;  // Yield runs QCoreApplication::processEvents
  std::function<void()> OnYield;     // runs at every yield (after the events)

  bool WaitCursor = false;    // current pointer state
  int WaitCursorChanges = 0;  // calls that changed it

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
};

}  // namespace orvilex
