/*
 * Lets the user edit a proposed listening target and hands it back as a ListenChoice. The fields
 * are the only state: Choice reads them afresh, Acceptable judges that result, and UpdateOk passes
 * the verdict to the OK button on every text change. A caller reads Choice after the dialog was
 * accepted.
 */
#include "ui/listen_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "live/listen_address.h"
#include "ui/qt_paths.h"

namespace orvilex {

ListenDialog::ListenDialog(const ListenChoice& proposed, PlatformServices& services,
                           QWidget* parent)
    : QDialog(parent), services_(services) {
  setWindowTitle(QStringLiteral("Listen to TNC"));
  HostBox = new QLineEdit(QString::fromStdString(proposed.Host), this);
  HostBox->setObjectName(QStringLiteral("HostBox"));
  PortBox = new QLineEdit(QString::number(proposed.Port), this);
  PortBox->setObjectName(QStringLiteral("PortBox"));
  // Five digits are enough for 65535 but also admit 99999, so the length limit doesn't replace the
  // range check.
  PortBox->setMaxLength(5);
  RecordingBox = new QLineEdit(PathText(proposed.RecordingPath), this);
  RecordingBox->setObjectName(QStringLiteral("RecordingBox"));
  RecordingBox->setMinimumWidth(360);
  BrowseButton = new QPushButton(QStringLiteral("Browse…"), this);
  BrowseButton->setObjectName(QStringLiteral("BrowseButton"));

  auto* file = new QHBoxLayout;
  file->addWidget(RecordingBox, 1);
  file->addWidget(BrowseButton);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Host:"), HostBox);
  form->addRow(QStringLiteral("Port:"), PortBox);
  form->addRow(QStringLiteral("Recording:"), file);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(Buttons);

  connect(BrowseButton, &QPushButton::clicked, this, [this] { Browse_Click(); });
  connect(Buttons, &QDialogButtonBox::accepted, this, [this] {
    // Checked again here, so the dialog closes as accepted only with usable fields, whatever the
    // button's state.
    if (Acceptable()) accept();
  });
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (QLineEdit* box : {HostBox, PortBox, RecordingBox}) {
    connect(box, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  }
  // The boxes were filled before their signals were connected, so the proposed values need this
  // first check.
  UpdateOk();
}

ListenChoice ListenDialog::Choice() const {
  ListenChoice choice;
  choice.Host = HostBox->text().trimmed().toStdString();
  // Port 0 stands for text that is no port, and Acceptable refuses it. The path below is not
  // trimmed, unlike host and port.
  choice.Port = ParsePort(PortBox->text().trimmed().toStdString()).value_or(0);
  choice.RecordingPath = LocalPath(RecordingBox->text());
  return choice;
}

bool ListenDialog::Acceptable() const {
  const ListenChoice choice = Choice();
  return IsPlausibleHost(choice.Host) && choice.Port != 0 && !choice.RecordingPath.empty();
}

void ListenDialog::UpdateOk() { Buttons->button(QDialogButtonBox::Ok)->setEnabled(Acceptable()); }

void ListenDialog::Browse_Click() {
  const QString chosen =
      services_.AskForSavePath(this, QStringLiteral("Recording file"), RecordingBox->text(),
                               QStringLiteral("KISS logs (*.kss)"));
  // An empty answer means cancelled and keeps the old path. Setting the text fires textChanged,
  // which updates OK.
  if (!chosen.isEmpty()) RecordingBox->setText(chosen);
}

}  // namespace orvilex
