#pragma once
// The window's command line: orvilex [-h | --help] [-v | --version] [FILE...].
// The files are kept as the bytes they were given as (a file name need not be
// valid UTF-8) and made absolute, as the open dialog gives them.

#include <string>
#include <vector>

namespace orvilex {

struct WindowCommandLine {
  enum class Action {
    Run,    // open the window with Files
    Print,  // print Text on standard output and end with status 0
    Fail,   // print Text on standard error and end with kWindowUsageError
  };
  Action What = Action::Run;
  std::string Text;                // the help or version text, or what was wrong
  std::vector<std::string> Files;  // absolute paths, in the order given
};

// The exit status of a command line that could not be read.
constexpr int kWindowUsageError = 2;

// Reads arguments (argv[1] on, after Qt took its own options) against
// currentDirectory (bytes, as getcwd gives it). Needs a QCoreApplication.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments,
                                         const std::string& currentDirectory);

}  // namespace orvilex
