#include "export/output_naming.h"

#include <sys/stat.h>

#include "util/paths.h"

namespace orvilex {
namespace {

// Whether path is the file of one of inputs (the same file however it is
// named: links, "./", doubled separators).
bool IsAnInput(const std::string& path, const std::vector<std::string>& inputs) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) return false;  // nothing there to overwrite
  for (const std::string& input : inputs) {
    struct stat info {};
    if (::stat(input.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
        info.st_ino == target.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string ExportPath(const std::string& inputPath, const std::string& extension) {
  return DirectoryOf(inputPath) + NameBeforeFirstDot(FileNameOf(inputPath)) + extension;
}

std::string ExportPathBesideInputs(const std::string& inputPath, const std::string& extension,
                                   const std::vector<std::string>& inputs) {
  const std::string base = DirectoryOf(inputPath) + NameBeforeFirstDot(FileNameOf(inputPath));
  std::string path = base + extension;
  for (unsigned n = 1; IsAnInput(path, inputs); ++n) {
    path = base + "_" + std::to_string(n) + extension;
  }
  return path;
}

}  // namespace orvilex
