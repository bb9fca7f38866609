#include "ui/window_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "version.h"

namespace orvilex {

namespace {

// Latin-1 maps every byte to one character and back, so Qt's path cleaning
// works on any file name without decoding it.
std::string AbsolutePath(const std::string& path, const std::string& currentDirectory) {
  if (path.empty()) return path;
  const std::string joined = path.front() == '/' ? path : currentDirectory + "/" + path;
  const QByteArray cleaned =
      QDir::cleanPath(QString::fromLatin1(joined.data(), static_cast<qsizetype>(joined.size())))
          .toLatin1();
  return std::string(cleaned.constData(), static_cast<std::size_t>(cleaned.size()));
}

// The arguments the parser takes as files, as bytes. None of the options
// takes a value, so every argument that is not an option is a file.
std::vector<std::string> FileArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
      files.push_back(argument);
    }
  }
  return files;
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments,
                                         const std::string& currentDirectory) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Orvilex decodes the housekeeping telemetry of the DAVEZO satellite from KISS logs and\n"
      "SatNOGS frame files, and shows, charts and exports the records."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and end."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and end."));
  parser.addOption(help);
  parser.addOption(version);
  parser.addPositionalArgument(
      QStringLiteral("FILE"),
      QStringLiteral("A log to open at start, as if chosen in the open dialog."),
      QStringLiteral("[FILE...]"));

  QStringList list{QStringLiteral("orvilex")};
  for (const std::string& argument : arguments) list << QFile::decodeName(argument.c_str());
  const bool parsed = parser.parse(list);

  WindowCommandLine result;
  if (parser.isSet(help)) {
    result.What = WindowCommandLine::Action::Print;
    // The usage line names the program, not the path it was started by.
    result.Text = parser.helpText().toStdString();
    const std::string usage = "Usage: ";
    if (result.Text.compare(0, usage.size(), usage) == 0) {
      const std::size_t end = result.Text.find(' ', usage.size());
      if (end != std::string::npos)
        result.Text.replace(usage.size(), end - usage.size(), "orvilex");
    }
  } else if (!parsed) {
    result.What = WindowCommandLine::Action::Fail;
    result.Text = "orvilex: " + parser.errorText().toStdString() + "\nTry \"orvilex --help\".\n";
  } else if (parser.isSet(version)) {
    result.What = WindowCommandLine::Action::Print;
    result.Text = std::string("orvilex ") + ORVILEX_VERSION + "\n";
  } else {
    for (const std::string& file : FileArguments(arguments)) {
      result.Files.push_back(AbsolutePath(file, currentDirectory));
    }
  }
  return result;
}

}  // namespace orvilex
