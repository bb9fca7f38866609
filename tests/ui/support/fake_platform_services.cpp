/*
 * Stands in for the desktop so window code runs without real dialogs. A test queues answers before
 * it triggers the action that asks for them; the two scripted dialogs take from the front of their
 * queues. The other overrides record their arguments or count calls, and answer from plain fields
 * the test may change at any time.
 */
#include "support/fake_platform_services.h"

#include <QCoreApplication>

namespace orvilex {

void FakePlatformServices::QueueChosen(const std::vector<std::string>& paths) {
  OpenDialogResult r;
  r.Result = OpenDialogResult::Outcome::Chosen;
  r.Paths = paths;
  OpenAnswers.push_back(r);
}

void FakePlatformServices::QueueCancel() {
  OpenDialogResult r;
  r.Result = OpenDialogResult::Outcome::Cancelled;
  OpenAnswers.push_back(r);
}

void FakePlatformServices::QueueTooMany() {
  OpenDialogResult r;
  r.Result = OpenDialogResult::Outcome::TooMany;
  OpenAnswers.push_back(r);
}

void FakePlatformServices::QueueFailed() {
  OpenDialogResult r;
  r.Result = OpenDialogResult::Outcome::Failed;
  OpenAnswers.push_back(r);
}

OpenDialogResult FakePlatformServices::AskForLogFiles(QWidget*) {
  ++OpenDialogCalls;
  if (OpenAnswers.empty()) {
    OpenDialogResult cancelled;
    cancelled.Result = OpenDialogResult::Outcome::Cancelled;
    return cancelled;
  }
  OpenDialogResult r = OpenAnswers.front();
  OpenAnswers.pop_front();
  return r;
}

QString FakePlatformServices::AskForSavePath(QWidget*, const QString& caption,
                                             const QString& proposed, const QString& filter) {
  SaveDialogs.push_back(SaveDialog{caption, proposed, filter});
  return SaveAnswer;
}

std::optional<ListenChoice> FakePlatformServices::AskForListenTarget(QWidget*,
                                                                     const ListenChoice& proposed) {
  ListenProposals.push_back(proposed);
  // A queued entry may itself be nullopt, so a test can script a cancel between two choices.
  if (ListenAnswers.empty()) return std::nullopt;
  std::optional<ListenChoice> answer = ListenAnswers.front();
  ListenAnswers.pop_front();
  return answer;
}

void FakePlatformServices::ShowMessage(QWidget*, const QString& text, const QString& title,
                                       MessageIcon icon) {
  Messages.push_back(Message{text, title, icon});
}

bool FakePlatformServices::StartDetached(const QString& program, const QStringList& arguments,
                                         std::function<void(bool succeeded)> finished) {
  // A refused start keeps an empty callback, so Finished may be called only on entries recorded
  // while StartSucceeds was true, and only if the caller passed one.
  Starts.push_back(Start{program, arguments, StartSucceeds ? std::move(finished) : nullptr});
  return StartSucceeds;
}

std::string FakePlatformServices::ProgramDirectory() { return ProgramDir; }

void FakePlatformServices::Yield() {
  // Counted first, so event handlers and OnYield already see this yield in YieldCount.
  ++YieldCount;
  if (ProcessEventsOnYield) QCoreApplication::processEvents();
  if (OnYield) OnYield();
}

void FakePlatformServices::SetWaitCursor(bool wait) {
  // Compared before the assignment: from false, the calls true, true, false count two changes.
  if (wait != WaitCursor) ++WaitCursorChanges;
  WaitCursor = wait;
}

}  // namespace orvilex
