// Windows-1252 to UTF-8 for the data table.

#include "export/utf8_text.h"

#include <gtest/gtest.h>

namespace orvilex {
namespace {

// Checks the conversion of single bytes, the test for well-formed UTF-8, and AsUtf8, which
// combines the two: valid UTF-8 stays as it is, other text is read as Windows-1252.
TEST(Utf8TextTest, Windows1252Bytes) {
  const struct {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"Magfield (\xB5T)", "Magfield (\xC2\xB5T)"},
      {"plain ASCII, 0-9", "plain ASCII, 0-9"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(Utf8TextTest, WellFormedUtf8) {
  const struct {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"davezo_pass.kss", true},
      {"Gr\xC3\xB6\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x9B\xB0",
       true},
      {"caf\xE9.kss", false},       // Windows-1252
      {"\xC3", false},              // cut off
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // continuation alone
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
  // The E9 would need continuation bytes after it, but a dot follows, so the text is not UTF-8 and
  // E9 is converted to C3 A9.
  EXPECT_EQ(AsUtf8("caf\xE9.kss"), "caf\xC3\xA9.kss");
  // Already valid, so it must come back unchanged; a second conversion would turn C3 B6 into C3 83
  // C2 B6.
  EXPECT_EQ(AsUtf8("Gr\xC3\xB6\xC3\x9F"
                   "e.kss"),
            "Gr\xC3\xB6\xC3\x9F"
            "e.kss");
}

}  // namespace
}  // namespace orvilex
