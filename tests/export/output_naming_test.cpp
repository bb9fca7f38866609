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

#include <filesystem>
#include <fstream>

#include "support/temp_path.h"

namespace orvilex {
namespace {

// A frames table "x.csv" and the CSV table of its records: the export goes
// beside it instead of over it.
TEST(ExportPathBesideInputsTest, NeverTheFileOfAnInput) {
  const std::string dir = testing::TempPath("beside_inputs");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(std::filesystem::create_directories(dir));
  const std::string table = dir + "/pass.csv";
  const std::string other = dir + "/pass_1.csv";
  const std::string kiss = dir + "/pass.kss";
  for (const std::string& path : {table, other, kiss}) std::ofstream(path) << "x";

  // Nothing of the load is there: the ordinary name.
  EXPECT_EQ(ExportPathBesideInputs(kiss, ".csv", {kiss}), table);
  EXPECT_EQ(ExportPathBesideInputs(kiss, ".tlm", {kiss, table}), dir + "/pass.tlm");
  // The table itself is an input, also named another way.
  EXPECT_EQ(ExportPathBesideInputs(kiss, ".csv", {table, kiss}), other);
  EXPECT_EQ(ExportPathBesideInputs(table, ".csv", {dir + "//./pass.csv"}), other);
  EXPECT_EQ(ExportPathBesideInputs(table, ".csv", {table, other}), dir + "/pass_2.csv");
  // An input that is not there cannot be overwritten.
  EXPECT_EQ(ExportPathBesideInputs(dir + "/gone.csv", ".csv", {dir + "/gone.csv"}),
            dir + "/gone.csv");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvilex
