/*
 * Checks the path helpers on literal paths; the directory keeps its closing '/', so directory plus
 * file name gives the path back.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

namespace orvilex {
namespace {

TEST(PathsTest, SplitsAtTheLastSeparatorAndTheDots) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* beforeFirstDot;
    const char* beforeLastDot;
  };
  // The dot in "/my.logs/" must not count as a split point. A leading dot does, so ".hidden" has
  // nothing before it.
  const Case cases[] = {
      {"/my.logs/a.b.kss", "/my.logs/", "a.b.kss", "a", "a.b"},
      {"a.kss", "", "a.kss", "a", "a"},
      {"/a.kss", "/", "a.kss", "a", "a"},
      {"logs/raw", "logs/", "raw", "raw", "raw"},
      {"logs/", "logs/", "", "", ""},
      {".hidden", "", ".hidden", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(NameBeforeFirstDot(FileNameOf(c.path)), c.beforeFirstDot) << c.path;
    EXPECT_EQ(NameBeforeLastDot(FileNameOf(c.path)), c.beforeLastDot) << c.path;
  }
}

TEST(PathsTest, TrailingSeparator) {
  EXPECT_EQ(WithTrailingSeparator("/images"), "/images/");
  EXPECT_EQ(WithTrailingSeparator("/images/"), "/images/");
  // Empty stays empty, since a lone '/' would mean the root directory.
  EXPECT_EQ(WithTrailingSeparator(""), "");
}

}  // namespace
}  // namespace orvilex
