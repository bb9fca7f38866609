#pragma once
// The window's one seam to the outside: the file dialogs, the listening
// dialog, message boxes, starting the converter, the program's directory,
// the event loop and the mouse pointer. QtPlatformServices is the real one; tests use a double.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orvilex {

enum class MessageIcon { None, Information };

// What the open dialog returned.
struct OpenDialogResult {
  enum class Outcome { Chosen, Cancelled, TooMany, Failed };
  Outcome Result = Outcome::Cancelled;
  std::vector<std::string> Paths;  // full paths, local 8-bit encoding, when Chosen
};

// The KISS TCP server to listen to and the file to record to.
struct ListenChoice {
  std::string Host;
  int Port = 0;
  std::string RecordingPath;  // local 8-bit encoding
};

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // The open dialog: filters "KISS logs (*.kss *.txt)", "SatNOGS frames
  // (*.csv *.json)", "All files (*)", several files may be chosen. TooMany when the selection,
  // as the dialog's 2048-character buffer would hold it, does not fit.
  virtual OpenDialogResult AskForLogFiles(QWidget* parent) = 0;

  // The save dialog for a picture: caption, proposed path and one filter
  // ("PNG pictures (*.png)"). The chosen path, or empty when cancelled.
  virtual QString AskForSavePath(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filter) = 0;

  // The "Listen to TNC…" dialog, filled in with proposed: host, port and
  // the recording file (its Browse button asks through AskForSavePath).
  // The choice, or nothing when cancelled.
  virtual std::optional<ListenChoice> AskForListenTarget(QWidget* parent,
                                                         const ListenChoice& proposed) = 0;

  // A modal message box with an OK button; an empty title means the
  // program's default title.
  virtual void ShowMessage(QWidget* parent, const QString& text, const QString& title,
                           MessageIcon icon) = 0;

  // Starts a program found on the search path without waiting for it;
  // false when it could not be started. finished, when given, runs later on
  // the window's thread with whether the program ended with status 0; the
  // program is never stopped by the window (it goes on when the window ends).
  virtual bool StartDetached(const QString& program, const QStringList& arguments,
                             std::function<void(bool succeeded)> finished = {}) = 0;

  // The directory that holds the program, ending with '/'.
  virtual std::string ProgramDirectory() = 0;

  // Lets the event loop process pending events, then returns.
  virtual void Yield() = 0;

  // The wait pointer while decoding, the default pointer afterwards.
  virtual void SetWaitCursor(bool wait) = 0;
};

// True when the selection, as the platform's dialog returns it (one path; or
// the directory, then each name, NUL-separated, with a final NUL), needs
// more than 2048 characters.
bool SelectionTooLong(const std::vector<std::string>& paths);

}  // namespace orvilex
