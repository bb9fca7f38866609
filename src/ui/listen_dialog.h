#pragma once
// The "Listen to TNC…" dialog: the host and port of the station's KISS TCP
// server and the file that the session is recorded to, with a Browse
// button that asks for the file through PlatformServices. OK is enabled
// while the host, the port (1..65535) and the file name are usable.

#include <QDialog>

#include "ui/platform_services.h"

class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace orvilex {

class ListenDialog : public QDialog {
  Q_OBJECT

 public:
  ListenDialog(const ListenChoice& proposed, PlatformServices& services, QWidget* parent = nullptr);

  // What the fields hold now.
  ListenChoice Choice() const;
  bool Acceptable() const;

  void Browse_Click();  // asks for the recording file

  QLineEdit* HostBox;       // host name or address
  QLineEdit* PortBox;       // port number
  QLineEdit* RecordingBox;  // the recording file
  QPushButton* BrowseButton;
  QDialogButtonBox* Buttons;  // OK and Cancel

 private:
  void UpdateOk();

  PlatformServices& services_;
};

}  // namespace orvilex
