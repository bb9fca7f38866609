// Orvilex, the window: decodes DAVEZO telemetry from KISS logs.
//   orvilex [FILE...]   the files named are opened at start, as if chosen in
//                       the open dialog.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <clocale>
#include <string>
#include <vector>

#include "ui/program_state.h"
#include "ui/form1.h"
#include "ui/info.h"
#include "ui/qt_platform_services.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // Number texts use the decimal separator of the user's locale.
  std::setlocale(LC_ALL, "");
  // The program's name is the default title of message boxes. No display
  // name is set: on X11 it would be appended to every window title.
  QApplication::setApplicationName(QStringLiteral("Orvilex"));
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(orvilex::DrawProgramPicture(256))));
  QApplication::setApplicationVersion(QStringLiteral(ORVILEX_VERSION));

  orvilex::ProgramState state;
  orvilex::QtPlatformServices services;
  orvilex::Form1 form(state, services);
  // Closing the main window ends the program, even with the About window open.
  QObject::connect(&form, &orvilex::Form1::Closed, &app, &QCoreApplication::quit);
  form.show();

  std::vector<std::string> files;
  const QStringList arguments = QCoreApplication::arguments();
  for (int i = 1; i < arguments.size(); ++i) {
    // Full paths, as the open dialog gives them.
    const QString path = QFileInfo(arguments.at(i)).absoluteFilePath();
    files.push_back(QFile::encodeName(path).toStdString());
  }
  if (!files.empty()) {
    QTimer::singleShot(0, &form, [&form, files] { form.OpenLogFiles(files); });
  }
  return app.exec();
}
