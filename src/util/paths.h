#pragma once
// Path helpers: every split of a path into directory, name and extension is
// done here. Paths are byte strings with "/" as the separator.

#include <string>

namespace orvilex {

// The part of a path after its last '/'.
std::string FileNameOf(const std::string& path);
// The part of a path up to and including its last '/'; empty without one.
std::string DirectoryOf(const std::string& path);
// The directory with a final '/' (an empty one stays empty).
std::string WithTrailingSeparator(const std::string& directory);
// A file name up to its first '.' (the whole name without one).
std::string NameBeforeFirstDot(const std::string& name);
// A file name up to its last '.' (the whole name without one).
std::string NameBeforeLastDot(const std::string& name);

}  // namespace orvilex
