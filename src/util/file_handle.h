#pragma once
// A stdio stream that is closed when it goes out of scope.

#include <cstdio>
#include <memory>

namespace orvilex {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace orvilex
