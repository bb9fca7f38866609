#include "ui/platform_services.h"

#include <QString>

#include "ui/qt_paths.h"
#include "util/paths.h"

namespace orvilex {
namespace {

constexpr qsizetype kDialogBufferCharacters = 2048;

// The length of a path as the dialog's text.
qsizetype Characters(const std::string& bytes) { return PathText(bytes).size(); }

}  // namespace

bool SelectionTooLong(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  if (paths.size() == 1) return Characters(paths.front()) > kDialogBufferCharacters;

  // "directory\0name1\0name2\0...\0" followed by the final NUL.
  // The dialog writes the directory without its final separator ("/" stays "/").
  const std::string prefix = DirectoryOf(paths.front());
  const std::string directory = prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
  qsizetype length = Characters(directory) + 1;
  for (const std::string& path : paths) {
    const bool inDirectory = !prefix.empty() && path.compare(0, prefix.size(), prefix) == 0;
    length += Characters(inDirectory ? path.substr(prefix.size()) : path) + 1;
    if (length > kDialogBufferCharacters) return true;
  }
  return length > kDialogBufferCharacters;
}

}  // namespace orvilex
