// Orvilex, the window: decodes DAVEZO telemetry from KISS logs.
//   orvilex [FILE...]   the files named are opened at start, as if chosen in
//                       the open dialog.
//   orvilex --help | --version

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QTimer>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/form1.h"
#include "ui/info.h"
#include "ui/program_state.h"
#include "ui/qt_platform_services.h"
#include "ui/window_command_line.h"
#include "version.h"

namespace {

std::vector<std::string> Arguments(int argc, char* argv[]) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// The current directory as bytes; empty when it cannot be told.
std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

// Whether the window system may find something to show the window on: a
// display in the environment, or a platform named on the command line.
bool DisplayMayBeAvailable(int argc, char* argv[]) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-platform" || argument == "--platform" ||
        argument.rfind("-platform=", 0) == 0 || argument.rfind("--platform=", 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  {
    // --help and --version are answered before the window system is opened,
    // so they work without a display.
    QCoreApplication textOnly(argc, argv);
    const orvilex::WindowCommandLine line =
        orvilex::ParseWindowCommandLine(Arguments(argc, argv), CurrentDirectory());
    if (line.What == orvilex::WindowCommandLine::Action::Print) {
      // A full or closed standard output is a failure, not a success.
      if (std::fputs(line.Text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ||
          std::ferror(stdout) != 0) {
        std::fprintf(stderr, "orvilex: standard output could not be written: %s\n",
                     std::strerror(errno ? errno : EIO));
        return 1;
      }
      return 0;
    }
    // Without any display the window system would end the program before
    // the command line is looked at again (Qt's own options, such as
    // -platform, are not known yet here): say what was wrong now.
    if (line.What == orvilex::WindowCommandLine::Action::Fail &&
        !DisplayMayBeAvailable(argc, argv)) {
      std::fputs(line.Text.c_str(), stderr);
      return orvilex::kWindowUsageError;
    }
  }
  // QApplication takes its own options (-platform, -style, ...) out of argv.
  QApplication app(argc, argv);
  const orvilex::WindowCommandLine line =
      orvilex::ParseWindowCommandLine(Arguments(argc, argv), CurrentDirectory());
  if (line.What != orvilex::WindowCommandLine::Action::Run) {
    std::fputs(line.Text.c_str(), stderr);
    return orvilex::kWindowUsageError;
  }
  // Number texts use the decimal separator of the user's locale.
  std::setlocale(LC_ALL, "");
  // The program's name is the default title of message boxes. No display
  // name is set: on X11 it would be appended to every window title.
  QApplication::setApplicationName(QStringLiteral("Orvilex"));
  QApplication::setWindowIcon(orvilex::ProgramIcon());
  QApplication::setApplicationVersion(QStringLiteral(ORVILEX_VERSION));

  orvilex::ProgramState state;
  orvilex::QtPlatformServices services;
  orvilex::Form1 form(state, services);
  // Closing the main window ends the program, even with the About window open.
  QObject::connect(&form, &orvilex::Form1::Closed, &app, &QCoreApplication::quit);
  form.show();

  const std::vector<std::string> files = line.Files;
  if (!files.empty()) {
    QTimer::singleShot(0, &form, [&form, files] { form.OpenLogFiles(files); });
  }
  return app.exec();
}
