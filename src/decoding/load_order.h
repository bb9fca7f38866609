#pragma once
// The order in which the files of one open command are decoded.

#include <string>
#include <vector>

namespace orvilex {

// Alphabetical without regard to case (ASCII letters); equal names keep a
// fixed order by their bytes.
bool LogPathLess(const std::string& a, const std::string& b);
void SortLogPaths(std::vector<std::string>& paths);

}  // namespace orvilex
