#include "export/output_naming.h"

namespace orvilex {

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExportPath(const std::string& inputPath, const std::string& extension) {
  const std::string name = FileNameOf(inputPath);
  const std::size_t dot = name.find('.');
  return DirectoryOf(inputPath) + (dot == std::string::npos ? name : name.substr(0, dot)) +
         extension;
}

}  // namespace orvilex
