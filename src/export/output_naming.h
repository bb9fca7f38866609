#pragma once
// Where an export of a log goes: the log's directory, its file name up to the
// name's first ".", and the extension. Dots in directory names do not count;
// a name without "." gets the extension appended.

#include <string>

namespace orvilex {

// extension with its dot: ".tlm", ".csv"
std::string ExportPath(const std::string& inputPath, const std::string& extension);

}  // namespace orvilex
