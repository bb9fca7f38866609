// Where the exports of a log go.

#include "export/output_naming.h"

#include <gtest/gtest.h>

namespace orvilex {
namespace {

TEST(ExportPathTest, LogDirectoryNameUpToTheFirstDotAndExtension) {
  struct Case {
    const char* input;
    const char* extension;
    const char* output;
  };
  const Case cases[] = {
      {"/logs/davezo_0908.kss", ".tlm", "/logs/davezo_0908.tlm"},
      {"/logs/davezo_0908.kss", ".csv", "/logs/davezo_0908.csv"},
      {"/logs/davezo_0908.part2.kss", ".csv", "/logs/davezo_0908.csv"},
      {"/logs/davezo_0908.txt", ".tlm", "/logs/davezo_0908.tlm"},
      // Dots in directory names do not count.
      {"/my.logs/a.kss", ".tlm", "/my.logs/a.tlm"},
      {"/home/u/v1.2/passes.d/pass.kss", ".csv", "/home/u/v1.2/passes.d/pass.csv"},
      {"./pass.kss", ".tlm", "./pass.tlm"},
      {"../x.y/pass.kss", ".tlm", "../x.y/pass.tlm"},
      // A name without a dot gets the extension appended.
      {"/logs/davezo_0908", ".tlm", "/logs/davezo_0908.tlm"},
      {"/my.logs/raw", ".csv", "/my.logs/raw.csv"},
      {"pass", ".csv", "pass.csv"},
      {"pass.kss", ".csv", "pass.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportPath(c.input, c.extension), c.output) << c.input;
}

}  // namespace
}  // namespace orvilex
