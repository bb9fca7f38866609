#pragma once
// Paths for the files a test writes: in the test's temporary directory
// (TEST_TMPDIR, TMPDIR or /tmp), named so that no other test process uses
// them (the process id is part of the name).

#include <string>

namespace orvilex::testing {

std::string TempPath(const std::string& name);

}  // namespace orvilex::testing
