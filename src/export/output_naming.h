#pragma once
// Where an export of a log goes: the log's directory, its file name up to the
// name's first ".", and the extension. Dots in directory names do not count;
// a name without "." gets the extension appended.

#include <string>
#include <vector>

namespace orvilex {

// extension with its dot: ".tlm", ".csv"
std::string ExportPath(const std::string& inputPath, const std::string& extension);

// ExportPath, unless that is the file of one of the load's inputs (a SatNOGS
// frames table "pass.csv" and the CSV table of its records): then the first
// of "<base>_1<extension>", "<base>_2<extension>", ... that is none of them,
// so that an export never overwrites what it was made from.
std::string ExportPathBesideInputs(const std::string& inputPath, const std::string& extension,
                                   const std::vector<std::string>& inputs);

}  // namespace orvilex
