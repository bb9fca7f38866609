/*
 * Splits and joins paths purely as text, without asking the file system.
 */
#include "util/paths.h"

namespace orvilex {

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string WithTrailingSeparator(const std::string& directory) {
  if (directory.empty() || directory.back() == '/') return directory;
  return directory + '/';
}

// Without a dot, find gives npos and substr keeps the whole name; "pass.data.csv" gives "pass",
// and ".pass" an empty name.
std::string NameBeforeFirstDot(const std::string& name) { return name.substr(0, name.find('.')); }

std::string NameBeforeLastDot(const std::string& name) { return name.substr(0, name.rfind('.')); }

}  // namespace orvilex
