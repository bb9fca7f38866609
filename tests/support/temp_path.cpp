/*
 * Builds a path under the first non-empty directory setting, with /tmp as the fallback; nothing is
 * created or checked on disk.
 */
#include "support/temp_path.h"

#include <cstdlib>
#include <unistd.h>

namespace orvilex::testing {

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  if (!dir || !*dir) dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  std::string path = dir;
  if (path.back() != '/') path += '/';
  return path + "orvilex_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace orvilex::testing
