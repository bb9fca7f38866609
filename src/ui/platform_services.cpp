#include "ui/platform_services.h"

#include <QString>

#include "ui/qt_paths.h"

namespace orvilex {
namespace {

constexpr qsizetype kDialogBufferCharacters = 2048;

// The length of a path as the dialog's text.
qsizetype Characters(const std::string& bytes) { return PathText(bytes).size(); }

// The directory part of a path without its final separator ("/" stays "/").
std::string DirectoryWithoutSeparator(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool SelectionTooLong(const std::vector<std::string>& paths) {
  if (paths.empty()) return false;
  if (paths.size() == 1) return Characters(paths.front()) > kDialogBufferCharacters;

  // "directory\0name1\0name2\0...\0" followed by the final NUL.
  const std::string directory = DirectoryWithoutSeparator(paths.front());
  std::string prefix = directory;
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  qsizetype length = Characters(directory) + 1;
  for (const std::string& path : paths) {
    const bool inDirectory = !prefix.empty() && path.compare(0, prefix.size(), prefix) == 0;
    length += Characters(inDirectory ? path.substr(prefix.size()) : path) + 1;
    if (length > kDialogBufferCharacters) return true;
  }
  return length > kDialogBufferCharacters;
}

}  // namespace orvilex
