#include "export/output_naming.h"

#include "util/paths.h"

namespace orvilex {

std::string ExportPath(const std::string& inputPath, const std::string& extension) {
  return DirectoryOf(inputPath) + NameBeforeFirstDot(FileNameOf(inputPath)) + extension;
}

}  // namespace orvilex
